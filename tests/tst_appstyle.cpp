// The program's own style looks as the platform's does: here, the menu bar's overflow button, whose
// picture that style reads only once the button is drawn.
#include "app/appstyle.h"

#include <QApplication>
#include <QMenuBar>
#include <QToolButton>
#include <QtTest>

namespace {

// The overflow button of a menu bar too narrow for its menus, as it is drawn.
QImage overflowButton()
{
    QWidget window;
    window.setFixedSize(140, 40);
    auto *bar = new QMenuBar(&window);
    for (int menu = 1; menu <= 8; ++menu)
        bar->addMenu(QStringLiteral("Menu %1").arg(menu));
    bar->setGeometry(0, 0, window.width(), bar->sizeHint().height());
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return {};
    auto *button = bar->findChild<QToolButton *>(QStringLiteral("qt_menubar_ext_button"));
    if (!button || !QTest::qWaitFor([button] { return button->isVisible(); }, 30000))
        return {};
    return button->grab().toImage();
}

int darkPixels(const QImage &image)
{
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    return dark;
}

} // namespace

class AppStyleTest : public QObject {
    Q_OBJECT

private slots:
    void overflowButtonLooksAsThePlatformsStyleDrawsIt();
};

void AppStyleTest::overflowButtonLooksAsThePlatformsStyleDrawsIt()
{
    const QImage platforms = overflowButton();
    QVERIFY2(!platforms.isNull(), "the platform's style shows no overflow button");
    // The arrow, not an empty button.
    QVERIFY2(darkPixels(platforms) > 0, "the overflow button shows no picture");

    app::installStyle();
    const QImage ours = overflowButton();
    QVERIFY2(!ours.isNull(), "the program's style shows no overflow button");
    QCOMPARE(ours, platforms);
}

QTEST_MAIN(AppStyleTest)
#include "tst_appstyle.moc"
