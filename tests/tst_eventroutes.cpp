// Where each of mpv's events goes: each row hands the routes one event as mpv makes it (no mpv
// runs) and reads which handlers took it, in which order, and what they were told of it.
#include "engine/mpv/eventroutes.h"

#include <mpv/client.h>

#include <QtTest>

#include <cstdint>
#include <optional>

using players::Answer;
using players::EventRoutes;
using players::FileEnd;
using players::Reply;
using players::ReplyTag;
using players::Told;

namespace {

// Only the kinds that the handlers below are registered for get a name; any other kind is written
// as its number, so an unexpected delivery still shows up readably in a failed comparison.
QString kindName(Reply kind)
{
    switch (kind) {
    case Reply::TimePos: return "TimePos";
    case Reply::EofReached: return "EofReached";
    case Reply::CurrentAo: return "CurrentAo";
    case Reply::DecoderDrops: return "DecoderDrops";
    case Reply::Tracks: return "Tracks";
    case Reply::SettleTime: return "SettleTime";
    case Reply::Move: return "Move";
    case Reply::Filters: return "Filters";
    case Reply::PreloadedHook: return "PreloadedHook";
    default: return QString::number(int(kind));
    }
}

// An absent value is written as "-", which keeps it apart from a real zero: a flag told as 0 reads
// "0", a flag not told reads "-".
template <typename T>
QString shown(const std::optional<T> &value)
{
    if (!value)
        return "-";
    // The choice must be made at compile time: QString::number() has no overload for a QByteArray,
    // so a plain if would not compile for the text.
    if constexpr (std::is_same_v<T, QByteArray>)
        return QString::fromUtf8(*value);
    else
        return QString::number(*value);
}

// Writes all five readings, the absent ones too, so a row checks both that the right reading holds
// the value and that the other four stay empty.
QString describe(const Told &told)
{
    return QStringLiteral("%1#%2 real %3 integer %4 flag %5 text %6 node %7")
        .arg(kindName(told.tag().kind))
        .arg(told.tag().move)
        .arg(shown(told.real()), shown(told.integer()), shown(told.flag()), shown(told.text()),
             told.node() ? QString::number(int(told.node()->format)) : "-");
}

// One event, in the fields that tell its kind apart; the rest as mpv would fill it.
struct Event {
    mpv_event_id id = MPV_EVENT_NONE;
    // Travels as the event's reply_userdata, and the handlers print it back from what they are
    // given, so a row also checks that kind and move survive the trip.
    ReplyTag tag;
    // Where this lands depends on id: in the end's own data for MPV_EVENT_END_FILE, in the event
    // itself for the others.
    int error = 0;
    mpv_format format = MPV_FORMAT_NONE; // of a property's value
    int endReason = MPV_END_FILE_REASON_EOF;
    std::uint64_t hookId = 0;
};

} // namespace

// QTest keeps a column's values as meta types, so Event has to be declared as one, and at global
// scope, because the macro specialises a template of Qt's.
Q_DECLARE_METATYPE(Event)

class EventRoutesTest : public QObject {
    Q_OBJECT

private slots:
    void eachEventGoesWhereItIsAskedFor_data();
    void eachEventGoesWhereItIsAskedFor();
};

void EventRoutesTest::eachEventGoesWhereItIsAskedFor_data()
{
    QTest::addColumn<Event>("event");
    // The lines the handlers write to the log, in order; an empty list means that no handler may
    // run.
    QTest::addColumn<QStringList>("taken");

    auto event = [](mpv_event_id id, ReplyTag tag = {}, int error = 0) {
        Event e;
        e.id = id;
        e.tag = tag;
        e.error = error;
        return e;
    };
    // The format also picks the sample value the test attaches: MPV_FORMAT_DOUBLE brings 2.5,
    // MPV_FORMAT_INT64 brings 42, and MPV_FORMAT_NONE leaves the data null.
    auto property = [](mpv_event_id id, ReplyTag tag, mpv_format format, int error = 0) {
        Event e;
        e.id = id;
        e.tag = tag;
        e.format = format;
        e.error = error;
        return e;
    };
    auto end = [](int reason, int error = 0) {
        Event e;
        e.id = MPV_EVENT_END_FILE;
        e.endReason = reason;
        e.error = error; // mpv gives an end's error in the end's own data, as here
        return e;
    };
    auto hook = [](ReplyTag tag, std::uint64_t id) {
        Event e;
        e.id = MPV_EVENT_HOOK;
        e.tag = tag;
        e.hookId = id;
        return e;
    };

    QTest::newRow("a file loaded") << event(MPV_EVENT_FILE_LOADED) << QStringList{"loaded"};
    QTest::newRow("the video output reconfigured") << event(MPV_EVENT_VIDEO_RECONFIG) << QStringList{"reconfigured"};
    QTest::newRow("playback restarted: both handlers, in the order given")
        << event(MPV_EVENT_PLAYBACK_RESTART) << QStringList{"restarted first", "restarted second"};
    QTest::newRow("a file played out") << end(MPV_END_FILE_REASON_EOF) << QStringList{"end done 0"};
    QTest::newRow("a file stopped") << end(MPV_END_FILE_REASON_STOP) << QStringList{"end done 0"};
    QTest::newRow("a file failed, with mpv's reason")
        << end(MPV_END_FILE_REASON_ERROR, MPV_ERROR_UNKNOWN_FORMAT)
        << QStringList{QStringLiteral("end error %1").arg(MPV_ERROR_UNKNOWN_FORMAT)};
    QTest::newRow("a playlist led on") << end(MPV_END_FILE_REASON_REDIRECT) << QStringList{"end redirect 0"};

    // The 8 is the number of MPV_FORMAT_NODE_MAP, the format the test gives to a command's result.
    QTest::newRow("a seek answered") << event(MPV_EVENT_COMMAND_REPLY, {Reply::Move, 7})
                                     << QStringList{"answer Move#7 error 0 result 8"};
    // The test attaches the same map result here as to the seek that succeeded, so "result -"
    // shows that the error alone makes the routes withhold it.
    QTest::newRow("a seek refused: no result")
        << event(MPV_EVENT_COMMAND_REPLY, {Reply::Move, 7}, MPV_ERROR_COMMAND)
        << QStringList{QStringLiteral("answer Move#7 error %1 result -").arg(MPV_ERROR_COMMAND)};
    QTest::newRow("a command's reply nobody asked for") << event(MPV_EVENT_COMMAND_REPLY, {Reply::Screenshot})
                                                        << QStringList{};
    // A set's reply is delivered with null data, so the handler must be reached without a result
    // to read.
    QTest::newRow("filters taken: a set's answer has no result")
        << event(MPV_EVENT_SET_PROPERTY_REPLY, {Reply::Filters, 3}) << QStringList{"answer Filters#3 error 0 result -"};
    QTest::newRow("a set's answer nobody asked for") << event(MPV_EVENT_SET_PROPERTY_REPLY, {Reply::DecoderThreads})
                                                     << QStringList{};

    QTest::newRow("the time changed")
        << property(MPV_EVENT_PROPERTY_CHANGE, {Reply::TimePos}, MPV_FORMAT_DOUBLE)
        << QStringList{"change TimePos#0 real 2.5 integer - flag - text - node -"};
    // The handler still runs, with every reading empty, so it can tell that the property has no
    // value now.
    QTest::newRow("the time told without a value")
        << property(MPV_EVENT_PROPERTY_CHANGE, {Reply::TimePos}, MPV_FORMAT_NONE)
        << QStringList{"change TimePos#0 real - integer - flag - text - node -"};
    QTest::newRow("a flag: mpv's int") << property(MPV_EVENT_PROPERTY_CHANGE, {Reply::EofReached}, MPV_FORMAT_FLAG)
                                       << QStringList{"change EofReached#0 real - integer - flag 1 text - node -"};
    QTest::newRow("a text") << property(MPV_EVENT_PROPERTY_CHANGE, {Reply::CurrentAo}, MPV_FORMAT_STRING)
                            << QStringList{"change CurrentAo#0 real - integer - flag - text pulse node -"};
    QTest::newRow("a count") << property(MPV_EVENT_PROPERTY_CHANGE, {Reply::DecoderDrops}, MPV_FORMAT_INT64)
                             << QStringList{"change DecoderDrops#0 real - integer 42 flag - text - node -"};
    // The 7 is the number of MPV_FORMAT_NODE_ARRAY, the format of the node inside; the property's
    // own format is MPV_FORMAT_NODE.
    QTest::newRow("a node") << property(MPV_EVENT_PROPERTY_CHANGE, {Reply::Tracks}, MPV_FORMAT_NODE)
                            << QStringList{"change Tracks#0 real - integer - flag - text - node 7"};
    QTest::newRow("a change nobody asked for") << property(MPV_EVENT_PROPERTY_CHANGE, {Reply::Duration}, MPV_FORMAT_DOUBLE)
                                               << QStringList{};

    QTest::newRow("a time read, for its move")
        << property(MPV_EVENT_GET_PROPERTY_REPLY, {Reply::SettleTime, 5}, MPV_FORMAT_DOUBLE)
        << QStringList{"read SettleTime#5 real 2.5 integer - flag - text - node -"};
    // The property still carries 2.5 next to the error; the handler is called all the same, but
    // must not see that number.
    QTest::newRow("a read refused: no value, whatever came with it")
        << property(MPV_EVENT_GET_PROPERTY_REPLY, {Reply::SettleTime, 5}, MPV_FORMAT_DOUBLE, MPV_ERROR_PROPERTY_UNAVAILABLE)
        << QStringList{"read SettleTime#5 real - integer - flag - text - node -"};
    // The word "read" comes from the handler registered for SettleTime, not from the event:
    // changes and read replies share one registration for each kind.
    QTest::newRow("a change of a kind that is read: the same handler") << property(MPV_EVENT_PROPERTY_CHANGE, {Reply::SettleTime, 5}, MPV_FORMAT_DOUBLE)
                                            << QStringList{"read SettleTime#5 real 2.5 integer - flag - text - node -"};

    QTest::newRow("a hook") << hook({Reply::PreloadedHook}, 99) << QStringList{"hook 99"};
    // This hook has the same name as the one above and differs in tag and id, so it is the tag
    // that decides who takes it.
    QTest::newRow("a hook nobody asked for") << hook({Reply::None}, 98) << QStringList{};
    QTest::newRow("an event nobody takes") << event(MPV_EVENT_SHUTDOWN) << QStringList{};
}

void EventRoutesTest::eachEventGoesWhereItIsAskedFor()
{
    QFETCH(Event, event);
    QFETCH(QStringList, taken);

    QStringList log;
    EventRoutes routes;
    using Happening = EventRoutes::Happening;
    routes.on(Happening::FileLoaded, [&] { log << "loaded"; });
    routes.on(Happening::VideoReconfigured, [&] { log << "reconfigured"; });
    routes.on(Happening::PlaybackRestarted, [&] { log << "restarted first"; });
    // A second handler for the same happening must be added to the first, not replace it, and run
    // after it.
    routes.on(Happening::PlaybackRestarted, [&] { log << "restarted second"; });
    routes.onFileEnd([&](const FileEnd &end) {
        // Whatever is neither an error nor a redirect reads "done", which is why the rows for a
        // file played out and a file stopped expect the same line.
        const char *why = end.why == FileEnd::Why::Error ? "error" : end.why == FileEnd::Why::Redirect ? "redirect" : "done";
        log << QStringLiteral("end %1 %2").arg(why).arg(end.error);
    });
    for (const Reply kind : {Reply::Move, Reply::Filters})
        routes.onAnswer(kind, [&](const Answer &answer) {
            // The kind is taken from the answer, not from the loop's variable: the lambda captures
            // by reference, and that variable is gone by the time the event is delivered.
            log << QStringLiteral("answer %1#%2 error %3 result %4")
                       .arg(kindName(answer.tag.kind))
                       .arg(answer.tag.move)
                       .arg(answer.error)
                       .arg(answer.result ? QString::number(int(answer.result->format)) : "-");
            // mpv's errors are negative, so refused() must agree with the sign. A failure here
            // leaves only the lambda, but QTest still marks the row as failed.
            QCOMPARE(answer.refused(), answer.error < 0);
        });
    for (const Reply kind : {Reply::TimePos, Reply::EofReached, Reply::CurrentAo, Reply::DecoderDrops, Reply::Tracks})
        routes.onTold(kind, [&](const Told &told) { log << "change " + describe(told); });
    routes.onTold(Reply::SettleTime, [&](const Told &told) { log << "read " + describe(told); });
    routes.onHook(Reply::PreloadedHook, [&](std::uint64_t id) { log << QStringLiteral("hook %1").arg(id); });

    // The event and what it carries, as mpv lays them out.
    double real = 2.5;
    int flag = 1;
    char text[] = "pulse";
    // For MPV_FORMAT_STRING the data points to a char pointer, not to the characters, so the
    // pointer needs a variable of its own.
    char *textPointer = text;
    std::int64_t count = 42;
    mpv_node node{};
    node.format = MPV_FORMAT_NODE_ARRAY;
    // The data stays null unless the switch below finds a sample for the format.
    mpv_event_property property{"name", event.format, nullptr};
    switch (event.format) {
    case MPV_FORMAT_DOUBLE: property.data = &real; break;
    case MPV_FORMAT_FLAG: property.data = &flag; break;
    case MPV_FORMAT_STRING: property.data = &textPointer; break;
    case MPV_FORMAT_INT64: property.data = &count; break;
    case MPV_FORMAT_NODE: property.data = &node; break;
    default: break;
    }
    mpv_event_end_file ended{};
    ended.reason = mpv_end_file_reason(event.endReason);
    // The error is put in one place only. For the failed file, ended.error holds
    // MPV_ERROR_UNKNOWN_FORMAT while told.error is 0, so the expected line can come only from the
    // end's own data.
    ended.error = event.id == MPV_EVENT_END_FILE ? event.error : 0;
    mpv_event_command command{};
    command.result.format = MPV_FORMAT_NODE_MAP;
    mpv_event_hook hooked{"on_preloaded", event.hookId};

    mpv_event told{};
    told.event_id = event.id;
    told.error = event.id == MPV_EVENT_END_FILE ? 0 : event.error;
    told.reply_userdata = event.tag.userdata();
    // mpv's data pointer is untyped and its meaning follows from the event's id, so each id must
    // get its matching struct. These are locals that live until after deliver(); ids not listed
    // keep null data.
    switch (event.id) {
    case MPV_EVENT_END_FILE: told.data = &ended; break;
    case MPV_EVENT_COMMAND_REPLY: told.data = &command; break;
    case MPV_EVENT_PROPERTY_CHANGE:
    case MPV_EVENT_GET_PROPERTY_REPLY: told.data = &property; break;
    case MPV_EVENT_HOOK: told.data = &hooked; break;
    default: break;
    }
    // The log is compared right after this call, so the handlers have to run within it, not later
    // from an event loop.
    routes.deliver(told);
    QCOMPARE(log, taken);
}

QTEST_APPLESS_MAIN(EventRoutesTest)
#include "tst_eventroutes.moc"
