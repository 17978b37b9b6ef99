// The kiosk's logon task as the MSI registers it; see kiosktask.h.
#include "installer/kiosktask.h"

#include <cstddef>

namespace KioskTask {

bool ParseActionData(const std::string& data, Values& values) {
    std::string* fields[] = {&values.user, &values.watchdog, &values.taskFile, &values.dataFolder, &values.program};
    std::size_t start = 0;
    for (std::string* field : fields) {
        const std::size_t bar = data.find('|', start);
        if (bar == std::string::npos) return false;
        *field = data.substr(start, bar - start);
        if (field->empty()) return false;
        start = bar + 1;
    }
    values.arguments = data.substr(start);
    return true;
}

std::string GrantArguments(const Values& values) {
    // Windows Installer gives a folder with its closing "\\", which would
    // escape the quote after it.
    std::string folder = values.dataFolder;
    while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
    return "\"" + folder + "\" /inheritance:r /grant:r \"*S-1-5-18:(OI)(CI)F\" \"*S-1-5-32-544:(OI)(CI)F\" \"" +
           values.user + ":(OI)(CI)M\"";
}

std::string XmlText(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

namespace {

// Where the content of the first <name>...</name> at or after `from` begins and
// ends; false when there is none.
bool FindContent(const std::string& xml, const std::string& name, std::size_t from, std::size_t& begin,
                 std::size_t& end) {
    const std::string open = "<" + name + ">";
    const std::size_t start = xml.find(open, from);
    if (start == std::string::npos) return false;
    begin = start + open.size();
    end = xml.find("</" + name + ">", begin);
    return end != std::string::npos;
}

}  // namespace

std::string TaskXml(const std::string& templateXml, const Values& values, std::string& error) {
    std::string xml = templateXml;
    std::size_t begin = 0, end = 0;

    // The trigger's account and the principal's: a logon trigger without its
    // account would start the task at every user's logon.
    const std::string user = XmlText(values.user);
    int users = 0;
    for (std::size_t from = 0; FindContent(xml, "UserId", from, begin, end); from = begin + user.size()) {
        xml.replace(begin, end - begin, user);
        ++users;
    }
    if (users != 2) {
        error = "kiosk-task.xml has " + std::to_string(users) + " UserId elements, not 2";
        return {};
    }

    if (!FindContent(xml, "Command", 0, begin, end)) {
        error = "kiosk-task.xml has no Command";
        return {};
    }
    xml.replace(begin, end - begin, XmlText(values.watchdog));

    // The template's letters and timeout stay: the guide's kiosk has them.
    if (!FindContent(xml, "Arguments", 0, begin, end)) {
        error = "kiosk-task.xml has no Arguments";
        return {};
    }
    const std::size_t quote = xml.find('"', begin);
    if (quote == std::string::npos || quote > end) {
        error = "kiosk-task.xml's Arguments name no quoted program";
        return {};
    }
    std::string arguments = xml.substr(begin, quote - begin) + "\"" + XmlText(values.program) + "\"";
    if (!values.arguments.empty()) arguments += " " + XmlText(values.arguments);
    xml.replace(begin, end - begin, arguments);
    return xml;
}

}  // namespace KioskTask
