#pragma once

#include <QByteArray>

#include <cstdint>
#include <stdexcept>

namespace players {

// The open-file dialog's stored settings, typed. The block presets no text: no title, filter,
// folder, default extension or file name, so the dialog shows its own defaults for these.
struct DialogSettings {
    std::int32_t extentWidth = 0;  // HIMETRIC
    std::int32_t extentHeight = 0; // HIMETRIC

    bool fileMustExist = false;        // only an existing file can be chosen
    bool pathMustExist = false;        // only a path in an existing folder can be typed
    bool hideReadOnly = false;         // no "open read-only" check box
    bool keepWorkingDirectory = false; // browsing does not change the working directory
    std::int32_t filterIndex = 0;      // 0: no file-type filter chosen
    std::int32_t maxFileNameLength = 0; // longest path, in characters, the dialog reports
    bool cancelIsError = false;        // cancelling is an ordinary return, not a failure

    bool operator==(const DialogSettings &) const = default;
};

// A dialog settings block that cannot be read: wrong length, marker or version, or a value
// that the layout does not allow.
class DialogBlockError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The block the open-file dialog is created with, byte for byte as stored (76 bytes).
const QByteArray &storedDialogBlock();

// Reads a block; throws DialogBlockError saying what is wrong.
DialogSettings parseDialogSettings(const QByteArray &block);

// Writes the settings back in block form; parseDialogSettings(serialize(s)) == s.
QByteArray serializeDialogSettings(const DialogSettings &settings);

// The settings decoded from storedDialogBlock().
const DialogSettings &defaultDialogSettings();

} // namespace players
