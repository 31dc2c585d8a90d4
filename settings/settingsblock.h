#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <stdexcept>

namespace players {

// Automation variant type codes used by the stored settings block.
enum class VariantType : std::uint16_t {
    Empty = 0,
    Integer = 3,
    Real = 5,
    Text = 8,
    Boolean = 11,
    Colour = 19,
};

// A stored settings block that cannot be read. offset() is where in the block reading failed.
class SettingsBlockError : public std::runtime_error {
public:
    SettingsBlockError(qsizetype offset, const QString &what);
    qsizetype offset() const { return m_offset; }

private:
    qsizetype m_offset;
};

// Display sizes a pane can show its video at (values as the settings store them).
enum class DisplaySize : std::int32_t {
    Original = 0,
    Half = 1,
    Double = 2,
    FullScreen = 3,
    Fit = 4,
};

// The 59 settings a player pane is created with, typed, in block order.
struct PaneSettings {
    std::uint32_t leadingWord = 0;
    std::int32_t extentWidth = 0;  // HIMETRIC
    std::int32_t extentHeight = 0; // HIMETRIC

    std::int32_t audioStream = 0;
    bool autoSize = false;
    bool autoStart = false;
    bool animationAtStart = false;
    bool allowScan = false;
    bool allowChangeDisplaySize = false;
    // entry 7 is the empty entry: no value
    bool autoRewind = false;
    std::int32_t balance = 0;
    QString baseUrl;
    double bufferingTime = 0.0;
    QString captioningId;
    bool clickToPlay = false;
    std::int32_t cursorType = 0;
    double currentPosition = 0.0;
    std::int32_t currentMarker = 0;
    QString defaultFrame;
    std::uint32_t displayBackColor = 0;
    std::uint32_t displayForeColor = 0;
    std::int32_t displayMode = 0;
    std::int32_t displaySize = 0;
    bool enabled = false;
    bool enableContextMenu = false;
    bool enablePositionControls = false;
    bool enableFullScreenControls = false;
    bool enableTracker = false;
    QString fileName;
    bool invokeUrls = false;
    std::int32_t language = 0;
    bool mute = false;
    std::int32_t playCount = 0;
    bool previewMode = false;
    double rate = 0.0;
    QString samiLang;
    QString samiStyle;
    QString samiFileName;
    double selectionStart = 0.0;
    double selectionEnd = 0.0;
    bool sendOpenStateChangeEvents = false;
    bool sendWarningEvents = false;
    bool sendErrorEvents = false;
    bool sendKeyboardEvents = false;
    bool sendMouseClickEvents = false;
    bool sendMouseMoveEvents = false;
    bool sendPlayStateChangeEvents = false;
    bool showCaptioning = false;
    bool showControls = false;
    bool showAudioControls = false;
    bool showDisplay = false;
    bool showGotoBar = false;
    bool showPositionControls = false;
    bool showStatusBar = false;
    bool showTracker = false;
    bool transparentAtStart = false;
    std::int32_t videoBorderWidth = 0;
    std::uint32_t videoBorderColor = 0;
    bool videoBorder3D = false;
    std::int32_t volume = 0; // hundredths of a decibel, 0 = full volume
    bool windowlessVideo = false;

    bool operator==(const PaneSettings &) const = default;
};

// The block every pane is created with, byte for byte as stored (336 bytes).
const QByteArray &storedPaneSettingsBlock();

// Reads a block; throws SettingsBlockError naming the offset of the first fault.
PaneSettings parsePaneSettings(const QByteArray &block);

// Writes the settings back in block form; parsePaneSettings(serialize(s)) == s.
QByteArray serializePaneSettings(const PaneSettings &settings);

// The settings decoded from storedPaneSettingsBlock().
const PaneSettings &defaultPaneSettings();

} // namespace players
