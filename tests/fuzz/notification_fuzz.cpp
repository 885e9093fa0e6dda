// Notification text and window records through the stand-in platform. The shown document must
// be well-formed XML that a conforming reader parses into the template's elements, each line
// given back as the library's rules say; the jump list must hold one task per window record.
//
// Input: a flags byte, the display name and up to seven lines (each text taken as UTF-8, UTF-16,
// Latin-1 or one of a few hand-picked texts, possibly repeated to great length), then the
// executable path and up to five window records whose "name" and "hwnd" have any JSON type.
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVector>

#include <pugixml.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "LibraryState.h"
#include "StandIn.h"
#include "VexalNotifications.h"
#include "WindowsState.h"

namespace standin = vexal::standin;

namespace {

// What this input asked of the library, written before each call so that a fault can show the
// request that led to it. Cleared at the start of each input.
std::string g_Log;

void ResetLibrary() {
    vexal::notifications::ResetLibraryState();
    vexal::windows::ResetWindowsState();
}

[[noreturn]] void Fault(const std::string& what) { vexalfuzz::Fail("notification", what, g_Log); }

std::string Show(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text.substr(0, 200)) {
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\u{%X}", static_cast<unsigned>(c));
            out += buf;
        }
    }
    if (text.size() > 200) out += "... (" + std::to_string(text.size()) + " characters)";
    return out;
}

// Tab, line feed and carriage return are the only control characters below 0x20 that pass.
// Surrogate codes are refused as well, since each wide character is taken as a whole code point.
bool Forbidden(uint32_t c) {
    return (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || c == 0xFFFE || c == 0xFFFF ||
           (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF;
}

// Wide text as the platform holds it, ending at the first NUL.
std::wstring Cut(const QString& text) {
    std::wstring wide = text.toStdWString();
    const size_t nul = wide.find(L'\0');
    if (nul != std::wstring::npos) wide.resize(nul);
    return wide;
}

// The first byte sets the shape: its low two bits the encoding, bit 2 the repetition, the upper
// five the length. So 0x2C means five bytes, repeated, read as UTF-8. Each call takes its bytes
// from `in`, so the order of calls decides which text gets which bytes.
QString Text(vexalfuzz::Bytes& in) {
    static const char* const picked[] = {"<b>bold</b>", "&amp;&lt;",      "]]>", "<![CDATA[x]]>", "a\r\nb\rc",
                                         "%1 %2",       "<text>4</text>", "\"'", "<!-- -->",      "&#1;"};
    const uint8_t h = in.U8();
    size_t length = h >> 3;
    // The largest short length, 31, stands for a longer one of up to 16383, read from the next two
    // bytes.
    if (length == 31) length = in.U16() & 0x3FFF;
    std::string bytes = in.Take(length);
    // At most 4081 copies, and none is added once 128 KiB are reached. An empty text stays empty
    // however often it is repeated.
    if (h & 4) {
        // Very long: the same bytes over and over.
        const size_t times = 1 + in.U8() * 16u;
        std::string repeated;
        for (size_t i = 0; i < times && repeated.size() < (1u << 17); ++i) repeated += bytes;
        bytes = repeated;
    }
    switch (h & 3) {
        case 0:
            return QString::fromUtf8(bytes.data(), static_cast<int>(bytes.size()));
        case 1: {
            // Raw UTF-16 code units, surrogates and all (no byte-order mark handling).
            std::vector<QChar> units;
            // Low byte first: 0x3D 0xD8 gives the unit 0xD83D, a lone surrogate unless its other
            // half follows. An odd last byte is dropped.
            for (size_t i = 0; i + 1 < bytes.size(); i += 2)
                units.push_back(QChar(
                    static_cast<ushort>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8))));
            return QString(units.data(), static_cast<int>(units.size()));
        }
        case 2:
            return QString::fromLatin1(bytes.data(), static_cast<int>(bytes.size()));
        default:
            // The number of bytes also chooses the picked text: twelve bytes give entry 2, "]]>",
            // followed by those bytes.
            return QString::fromUtf8(picked[bytes.size() % 10]) +
                   QString::fromUtf8(bytes.data(), static_cast<int>(bytes.size()));
    }
}

// A document a conforming reader accepts: no character XML forbids, raw or as a reference.
pugi::xml_node ParseShown(const std::wstring& xml, pugi::xml_document& document) {
    for (wchar_t c : xml)
        if (Forbidden(static_cast<uint32_t>(c)))
            Fault("the shown document holds a character XML forbids: \\u{" + std::to_string(static_cast<unsigned>(c)) +
                  "}\n" + Show(xml));
    // parse_ws_pcdata keeps text made only of blanks, without which a blank line would read back
    // as empty. parse_default turns a raw CR into a line feed, so a CR in a line comes back only
    // if it was written as a character reference. load_string stops at a NUL, which the loop above
    // has already ruled out.
    const pugi::xml_parse_result ok =
        document.load_string(pugi::as_utf8(xml).c_str(), pugi::parse_default | pugi::parse_ws_pcdata);
    if (!ok) Fault(std::string("the shown document is not well-formed: ") + ok.description() + "\n" + Show(xml));
    // The node is only a handle into `document`, so the caller has to keep the document alive
    // while using it.
    return document.document_element();
}

// Joins the node's text pieces. A child element is a fault, because a line such as "<b>bold</b>"
// must come back as those characters and not as markup.
std::wstring InnerText(pugi::xml_node node) {
    std::wstring text;
    for (pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_element)
            Fault("markup in a line created an element <" + std::string(child.name()) + ">");
        text += pugi::as_wide(child.value());
    }
    return text;
}

// Counts the node itself and everything below it; text nodes add nothing.
size_t CountElements(pugi::xml_node node) {
    size_t n = node.type() == pugi::node_element ? 1 : 0;
    for (pugi::xml_node child : node.children()) n += CountElements(child);
    return n;
}

// Relies on the resets made before it: exactly one notification must be on record afterwards. Bit
// 0 of `flags` decides whether the process has a package identity, and with it whether the
// registry is checked at the end.
void Notification(vexalfuzz::Bytes& in, uint8_t flags) {
    const QString displayName = Text(in);
    QStringList lines;
    const int count = in.U8() % 8;
    for (int i = 0; i < count; ++i) lines.push_back(Text(in));
    g_Log += "ProcessDesktopNotification, display name " + Show(displayName.toStdWString()) + ", " +
             std::to_string(count) + " lines\n";
    for (const QString& line : lines) g_Log += "  line " + Show(line.toStdWString()) + "\n";
    standin::SetPackageIdentity(flags & 1);
    try {
        ProcessDesktopNotification(displayName, lines, DesktopNotificationHandler());
    } catch (const vexal::HresultError& e) {
        Fault("the request raised HRESULT " + std::to_string(e.code()));
    } catch (const std::exception& e) {
        Fault(std::string("the request raised ") + e.what());
    }
    const std::vector<standin::Notification> shown = standin::ShownNotifications();
    if (shown.size() != 1) Fault(std::to_string(shown.size()) + " notifications shown for one request");
    pugi::xml_document document;
    const pugi::xml_node root = ParseShown(shown[0].Xml, document);
    const std::string rootName = root.name();
    // Missing nodes and attributes read as empty in pugixml, so a document without these elements
    // ends in the template fault below rather than in a null access.
    const pugi::xml_node binding = root.child("visual").child("binding");
    const std::string bindingTemplate = binding.attribute("template").value();
    if (rootName != "toast" || bindingTemplate != "ToastGeneric")
        Fault("root <" + rootName + "> with binding template '" + bindingTemplate + "'");
    if (pugi::as_wide(root.attribute("launch").value()) != L"action=viewConversation&conversationId=9813")
        Fault("the launch attribute is " + std::string(root.attribute("launch").value()));
    // The eight are toast, visual, binding, four text elements and actions. Together with the
    // count of text elements below, this leaves no room for an element that the input smuggled in.
    if (CountElements(root) != 8 || !root.child("actions"))
        Fault("the document does not have the template's elements:\n" + Show(shown[0].Xml));
    size_t i = 0;
    for (pugi::xml_node text : binding.children("text")) {
        const std::wstring got = InnerText(text);
        // The line up to its first NUL, each character XML cannot carry replaced; CR kept.
        std::wstring want;
        // Elements beyond the given lines must be empty, and lines beyond the fourth are not
        // shown: two lines leave elements 3 and 4 empty, seven lines leave three unused.
        if (i < static_cast<size_t>(lines.size()))
            for (wchar_t c : Cut(lines[static_cast<int>(i)]))
                want.push_back(Forbidden(static_cast<uint32_t>(c)) ? L'\xFFFD' : c);
        if (got != want)
            Fault("text element " + std::to_string(i + 1) + " holds " + Show(got) + ", the line gives " + Show(want));
        ++i;
    }
    if (i != 4) Fault("the binding holds " + std::to_string(i) + " text elements");
    if (!(flags & 1)) {
        // The display name reaches the registry as UTF-16 text that ends at a NUL.
        const auto keys = standin::Registry();
        const auto key = keys.find(L"SOFTWARE\\Classes\\AppUserModelId\\Microsoft.SampleCppWinRtApp");
        if (key == keys.end() || !key->second.count(L"DisplayName")) Fault("no DisplayName registered");
        std::u16string units = key->second.at(L"DisplayName").Units();
        // Takes off one terminator at most, so the value may be stored with or without it; a
        // further NUL would still show up as a difference.
        if (!units.empty() && units.back() == u'\0') units.pop_back();
        const std::wstring want = Cut(displayName);
        std::u16string wantUnits;
        // Wide characters here can lie above 0xFFFF, while the registry holds UTF-16, so those are
        // split in two. U+1F600 less 0x10000 is 0xF600; its upper bits give 0xD83D and its low ten
        // bits 0xDE00.
        for (wchar_t c : want) {
            const auto code = static_cast<uint32_t>(c);
            if (code < 0x10000) {
                wantUnits.push_back(static_cast<char16_t>(code));
            } else {
                wantUnits.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
                wantUnits.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
            }
        }
        if (units != wantUnits) Fault("the registered display name differs from " + Show(want));
    }
}

// The remainder by 9 picks the JSON type, and the upper bits of the same byte vary the value
// within it. `missing` is set for the undefined value alone, and the caller then leaves the key
// out of the record.
QJsonValue Value(vexalfuzz::Bytes& in, bool* missing) {
    const uint8_t kind = in.U8();
    *missing = false;
    switch (kind % 9) {
        case 0:
            *missing = true;
            return QJsonValue(QJsonValue::Undefined);
        case 1:
            return QJsonValue(QJsonValue::Null);
        case 2:
            return QJsonValue((kind & 0x10) != 0);
        case 3: {
            // Whole numbers and fractions, within a handle's 32 bits and beyond either end.
            const double n = in.I32();
            // Doubling reaches past the signed range and four times n past the unsigned one. The
            // default divides, so kind 21 halves: n = 7 gives 3.5, which is no whole number and
            // must count as 0.
            switch (kind >> 4) {
                case 12:
                    return QJsonValue(2 * n);
                case 13:
                    return QJsonValue(2 * n + 1);
                case 14:
                    return QJsonValue(2 * n + 0.5);
                case 15:
                    return QJsonValue(4 * n);
                default:
                    return QJsonValue(n / ((kind >> 4) + 1));
            }
        }
        case 4:
            return QJsonValue(QJsonArray{QJsonValue(Text(in))});
        case 5:
            return QJsonValue(QJsonObject{{QStringLiteral("hwnd"), QJsonValue(Text(in))}});
        case 6: {
            // A number written out, in decimal or hexadecimal, possibly signed or padded.
            static const char* const forms[] = {"%d", "%X", "%x", "-%d", "+%u", " %d", "0x%X", "%08X"};
            char buf[32];
            std::snprintf(buf, sizeof buf, forms[(kind >> 4) & 7], in.I32());
            return QJsonValue(QString::fromLatin1(buf));
        }
        default:
            return QJsonValue(Text(in));
    }
}

// A whole number that 32 bits hold, signed or unsigned, keeps its bits; text is decimal first,
// else hexadecimal; anything else is 0.
std::uint32_t Handle(const QJsonValue& hwnd) {
    if (hwnd.isDouble()) {
        const double number = hwnd.toDouble();
        double whole = 0;
        // The lower bound belongs to the range and the upper one does not: -2147483648 and
        // 4294967295 fit, 4294967296 does not.
        const bool fits = std::modf(number, &whole) == 0 && number >= -2147483648.0 && number < 4294967296.0;
        // Goes through a signed 64-bit integer because converting a negative double straight to an
        // unsigned type is undefined. -1 becomes 0xFFFFFFFF.
        return fits ? static_cast<std::uint32_t>(static_cast<std::int64_t>(whole)) : 0;
    }
    // toString gives an empty string for any value that is not a string, so null, booleans, arrays
    // and objects fail both readings and end as 0.
    const QString text = hwnd.toString();
    bool decimal = false;
    // "10" is ten and not sixteen, while "FF" fails as decimal and gives 255. "3000000000" is too
    // large for an int, and read as hexadecimal it exceeds 32 bits, so it gives 0.
    const int asDecimal = text.toInt(&decimal, 10);
    return decimal ? static_cast<std::uint32_t>(asDecimal) : text.toUInt(nullptr, 16);
}

std::string ShowValue(const QJsonValue& value) {
    if (!value.isDouble()) return Show(value.toString().toStdWString());
    char buf[40];
    std::snprintf(buf, sizeof buf, "(number %.17g)", value.toDouble());
    return buf;
}

void JumpList(vexalfuzz::Bytes& in) {
    // An odd byte forces the empty path, whose tasks must all be separators. The path drawn
    // otherwise may turn out empty too, so the checks below ask the string itself.
    const QString executable = in.U8() & 1 ? QString() : Text(in);
    QVector<QJsonObject> windows;
    const int count = in.U8() % 6;
    for (int i = 0; i < count; ++i) {
        QJsonObject window;
        bool missing = false;
        const QJsonValue name = Value(in, &missing);
        if (!missing) window.insert(QStringLiteral("name"), name);
        const QJsonValue hwnd = Value(in, &missing);
        if (!missing) window.insert(QStringLiteral("hwnd"), hwnd);
        // An extra key that the library should not mind. It may happen to be "name" or "hwnd" and
        // replace that value, so the log and the expectations read the finished record.
        if (in.U8() & 1) window.insert(Text(in), QJsonValue(1));
        windows.push_back(window);
    }
    g_Log += "SetupJumpList " + Show(executable.toStdWString()) + ", " + std::to_string(count) + " windows\n";
    for (const QJsonObject& w : windows)
        g_Log += "  name " + ShowValue(w.value(QStringLiteral("name"))) + " hwnd " +
                 ShowValue(w.value(QStringLiteral("hwnd"))) + "\n";
    int calls = 0;
    try {
        // The provider hands out a reference to the local list and counts its calls; exactly one
        // is expected.
        SetupJumpList(executable, [&]() -> QVector<QJsonObject>& {
            ++calls;
            return windows;
        });
    } catch (const vexal::HresultError& e) {
        Fault("SetupJumpList raised HRESULT " + std::to_string(e.code()));
    } catch (const std::exception& e) {
        Fault(std::string("SetupJumpList raised ") + e.what());
    }
    if (calls != 1) Fault("the window provider was called " + std::to_string(calls) + " times");
    const auto tasks = standin::CommittedJumpList();
    if (!tasks) Fault("no jump list committed");
    // Has to hold before the loop, which indexes the tasks by window number.
    if (tasks->size() != static_cast<size_t>(count))
        Fault(std::to_string(tasks->size()) + " tasks for " + std::to_string(count) + " windows");
    for (int i = 0; i < count; ++i) {
        const standin::Task& t = (*tasks)[static_cast<size_t>(i)];
        const QJsonObject& w = windows[i];
        const std::string which = "task " + std::to_string(i) + ": ";
        if (executable.isEmpty()) {
            if (!t.Separator || t.Title || t.Path || t.Arguments || t.Description || t.WorkingDirectory)
                Fault(which + "without an executable every task is a bare separator");
            continue;
        }
        // Title from "name" as text; handle from "hwnd".
        const std::wstring title =
            Cut(QStringLiteral("Move to current display %1").arg(w.value(QStringLiteral("name")).toString()));
        const std::uint32_t handle = Handle(w.value(QStringLiteral("hwnd")));
        // The handle is padded to eight digits: an "hwnd" of "FF" gives "-movewinonly 0x000000FF".
        char arguments[40];
        std::snprintf(arguments, sizeof arguments, "-movewinonly 0x%08X", handle);
        if (t.Separator) Fault(which + "a separator although the executable is set");
        // An absent title is unequal to every text, even an empty one, so a task without a title
        // fails here; value_or only serves the report. The same holds for the fields compared
        // below.
        if (t.Title != title) Fault(which + "title " + Show(t.Title.value_or(L"(none)")) + ", expected " + Show(title));
        if (t.Arguments != QString::fromLatin1(arguments).toStdWString())
            Fault(which + "arguments " + Show(t.Arguments.value_or(L"(none)")) + ", expected " + arguments);
        if (t.Path != Cut(executable)) Fault(which + "path " + Show(t.Path.value_or(L"(none)")));
        if (t.WorkingDirectory != Cut(QFileInfo(executable).absolutePath()))
            Fault(which + "working directory " + Show(t.WorkingDirectory.value_or(L"(none)")));
        if (t.Description != L"Move Vexal and Vexal Assistant windows to the current display")
            Fault(which + "description " + Show(t.Description.value_or(L"(none)")));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vexalfuzz::Bytes in(data, size);
    g_Log.clear();
    standin::Reset();
    ResetLibrary();
    const uint8_t flags = in.U8();
    if (!(flags & 2)) Notification(in, flags);
    if (!(flags & 4)) JumpList(in);
    ResetLibrary();
    standin::Reset();
    // Counted only after both resets, so that objects kept between calls are not mistaken for ones
    // never released.
    if (standin::LiveObjects() != 0)
        Fault(std::to_string(standin::LiveObjects()) + " platform objects left unreleased");
    return 0;
}
