/*
 * Owns one mpv handle and carries requests to it and events back. Options are set first, then
 * initialize() starts the player, observes the listed properties and installs the wakeup callback.
 * From there mpv's threads only post a drain() to the context object's thread, where the handler
 * gets the events one by one. Most requests are asynchronous: they return at once, and a tag
 * passed as userdata comes back with the reply to tell which request it answers.
 */
#include "engine/mpv/client.h"
#include "engine/enginefactory.h"
#include "engine/soundoutput.h"

#include <utility>
#include <vector>

namespace players {

const ObservedProperty kObservedProperties[9] = {
    {Reply::TimePos, "time-pos", MPV_FORMAT_DOUBLE},
    {Reply::Duration, "duration", MPV_FORMAT_DOUBLE},
    {Reply::EofReached, "eof-reached", MPV_FORMAT_FLAG},
    {Reply::FrameRate, "container-fps", MPV_FORMAT_DOUBLE},
    {Reply::Tracks, "track-list", MPV_FORMAT_NODE},
    {Reply::CurrentAo, "current-ao", MPV_FORMAT_STRING},
    {Reply::AvSync, "avsync", MPV_FORMAT_DOUBLE},
    {Reply::DecoderDrops, "decoder-frame-drop-count", MPV_FORMAT_INT64},
    {Reply::OutputDrops, "frame-drop-count", MPV_FORMAT_INT64},
};

namespace {

QString errorText(int err)
{
    return QString::fromUtf8(mpv_error_string(err));
}

} // namespace

std::optional<double> doubleOf(const mpv_event_property &property)
{
    // mpv sends a change without data when a property is unavailable, so the format must be
    // checked before the pointer is read.
    if (property.format != MPV_FORMAT_DOUBLE)
        return std::nullopt;
    return *static_cast<const double *>(property.data);
}

std::optional<std::int64_t> int64Of(const mpv_event_property &property)
{
    if (property.format != MPV_FORMAT_INT64)
        return std::nullopt;
    return *static_cast<const std::int64_t *>(property.data);
}

std::optional<bool> flagOf(const mpv_event_property &property)
{
    if (property.format != MPV_FORMAT_FLAG)
        return std::nullopt;
    // mpv stores a flag as an int, not a bool.
    return *static_cast<const int *>(property.data) != 0;
}

std::optional<QByteArray> stringOf(const mpv_event_property &property)
{
    if (property.format != MPV_FORMAT_STRING)
        return std::nullopt;
    // The data points to a char pointer, hence the double indirection. The text is copied, as
    // mpv's own lasts only until the next mpv_wait_event().
    return QByteArray(*static_cast<const char *const *>(property.data));
}

// The node is borrowed from the event: read it before the next event is fetched.
const mpv_node *nodeOf(const mpv_event_property &property)
{
    return property.format == MPV_FORMAT_NODE ? static_cast<const mpv_node *>(property.data) : nullptr;
}

void MpvClient::HandleDeleter::operator()(mpv_handle *handle) const
{
    mpv_terminate_destroy(handle);
}

// The comma expression makes quietenSoundLibraries() run before mpv_create().
MpvClient::MpvClient(QObject *context, EventHandler handler)
    : m_context(context), m_handler(std::move(handler)), m_handle((quietenSoundLibraries(), mpv_create()))
{
    if (!m_handle)
        throw EngineError("the media engine (libmpv) could not be created");
}

MpvClient::~MpvClient()
{
    // Detached first, so that mpv's threads no longer call into a client whose members are being
    // destroyed.
    stopWakeups();
}

void MpvClient::setOption(const char *name, const QByteArray &value)
{
    if (int err = mpv_set_option_string(m_handle.get(), name, value.constData()); err < 0)
        throw EngineError(QStringLiteral("the media engine refused option %1=%2: %3")
                              .arg(QString::fromUtf8(name), QString::fromUtf8(value), errorText(err))
                              .toStdString());
}

void MpvClient::initialize()
{
    if (int err = mpv_initialize(m_handle.get()); err < 0)
        throw EngineError(QStringLiteral("the media engine could not start: %1").arg(errorText(err)).toStdString());
    for (const ObservedProperty &property : kObservedProperties)
        observe(property.name, property.format, {property.tag});
    // Called on mpv's threads: only post to ours, and only once until the post is handled.
    mpv_set_wakeup_callback(
        m_handle.get(),
        [](void *self) {
            auto *client = static_cast<MpvClient *>(self);
            // exchange() returns the old value: the first wakeup finds false and posts, and later
            // ones find true and add nothing to the queue.
            if (!client->m_drainPosted.exchange(true))
                QMetaObject::invokeMethod(client->m_context, [client] { client->drain(); }, Qt::QueuedConnection);
        },
        this);
}

void MpvClient::stopWakeups()
{
    if (m_handle)
        mpv_set_wakeup_callback(m_handle.get(), nullptr, nullptr);
}

void MpvClient::drain()
{
    // Cleared before the events are read: an event that arrives after the last look then posts a
    // new drain. Cleared afterwards, its wakeup could be lost and the event left waiting.
    m_drainPosted.store(false);
    while (m_handle) {
        // A timeout of 0 never blocks; the event stays valid only until the next call.
        const mpv_event *event = mpv_wait_event(m_handle.get(), 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        m_handler(*event);
    }
}

void MpvClient::command(std::initializer_list<const char *> args, ReplyTag tag)
{
    std::vector<const char *> argv(args);
    // mpv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    mpv_command_async(m_handle.get(), tag.userdata(), argv.data());
}

void MpvClient::setFlag(const char *name, bool value)
{
    int flag = value ? 1 : 0;
    // The local's address will do, as mpv copies the value before returning. Userdata 0 leaves the
    // reply untagged.
    mpv_set_property_async(m_handle.get(), 0, name, MPV_FORMAT_FLAG, &flag);
}

void MpvClient::setDouble(const char *name, double value)
{
    mpv_set_property_async(m_handle.get(), 0, name, MPV_FORMAT_DOUBLE, &value);
}

void MpvClient::setString(const char *name, const char *value, ReplyTag tag)
{
    mpv_set_property_async(m_handle.get(), tag.userdata(), name, MPV_FORMAT_STRING, &value);
}

void MpvClient::read(const char *name, mpv_format format, ReplyTag tag)
{
    mpv_get_property_async(m_handle.get(), tag.userdata(), name, format);
}

// Unlike read(), which brings one reply, this reports the value at first and again after changes.
void MpvClient::observe(const char *name, mpv_format format, ReplyTag tag)
{
    mpv_observe_property(m_handle.get(), tag.userdata(), name, format);
}

void MpvClient::addHook(const char *name, ReplyTag tag)
{
    mpv_hook_add(m_handle.get(), tag.userdata(), name, 0);
}

void MpvClient::continueHook(std::uint64_t id)
{
    // mpv waits at the hook until this is called with the id from the hook's event, not with the
    // tag.
    mpv_hook_continue(m_handle.get(), id);
}

const mpv_event &MpvClient::waitEvent(double seconds)
{
    // Takes from the same queue as drain(), so an event returned here does not reach the handler.
    return *mpv_wait_event(m_handle.get(), seconds);
}

QByteArray MpvClient::propertyText(const char *name) const
{
    // Waits for mpv's answer, unlike read(). On failure the text is null, which gives a null
    // QByteArray and which mpv_free() accepts.
    char *text = mpv_get_property_string(m_handle.get(), name);
    const QByteArray value(text);
    mpv_free(text);
    return value;
}

} // namespace players
