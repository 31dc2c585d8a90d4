#pragma once

#include <QObject>
#include <QString>

#include <cstdint>

namespace bench {

// Answers the open-file dialog as a user would: as soon as it shows, the file is chosen and the
// dialog accepted. Remembers when it was accepted, which is when the user's command reaches the
// program.
class DialogAnswerer final : public QObject {
public:
    DialogAnswerer();
    ~DialogAnswerer() override;

    void chooseNext(const QString &path) { m_path = path; }
    std::int64_t acceptedAtNs() const { return m_acceptedAtNs; }
    int answered() const { return m_answered; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_path;
    std::int64_t m_acceptedAtNs = 0;
    int m_answered = 0;
};

} // namespace bench
