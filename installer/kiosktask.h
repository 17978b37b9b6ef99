// The kiosk's logon task as the MSI registers it: the shipped kiosk-task.xml
// with the account, the installed watchdog and the program put in.
#pragma once
#include <string>

namespace KioskTask {

// The name the MSI registers the task under, and deletes at its removal; the
// docs (docs/fleet.md) name it to administrators.
constexpr const char* kTaskName = "Zorva kiosk";

// What the deferred custom action gets (its CustomActionData): the account, the
// installed watchdog, the installed kiosk-task.xml, the data folder, the
// program and its parameters, in this order, split at the first five "|". None
// of the first five may hold a "|" (Windows forbids it in paths and account
// names); the parameters, which may, come last.
struct Values {
    std::string user;
    std::string watchdog;
    std::string taskFile;
    std::string dataFolder;
    std::string program;
    std::string arguments;
};

// False when the data does not have its six fields, or one but the parameters is empty.
bool ParseActionData(const std::string& data, Values& values);

// icacls's arguments that give the data folder the guide's permissions: full
// control for SYSTEM and Administrators (by their ids, for every language of
// Windows), modify for the account, nothing for other users.
std::string GrantArguments(const Values& values);

// The task file's text (UTF-8) with `values` put in: the account into every
// UserId (the logon trigger's and the principal's), the watchdog into Command,
// and into Arguments the template's letters and timeout (its text up to the
// first quote) followed by the quoted program and its parameters. Empty, with
// `error` set, when the template lacks one of those elements.
std::string TaskXml(const std::string& templateXml, const Values& values, std::string& error);

// The text for an XML element's content: & and < and > escaped.
std::string XmlText(const std::string& text);

}  // namespace KioskTask
