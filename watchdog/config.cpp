// Reading the watchdog's command line into WatchdogConfig.
#include "watchdog/config.h"

#include "common/arguments.h"
#include "common/text.h"

namespace Config {

namespace {

constexpr std::int32_t kDefaultTimeout = 20;

bool IsSpaced(const std::string& argument) { return argument.find_first_of(" \t") != std::string::npos; }

std::string QuotedWhenSpaced(const std::string& argument) {
    return IsSpaced(argument) ? "\"" + argument + "\"" : argument;
}

std::string QuotedForCommandLine(const std::string& argument) {
    if (!IsSpaced(argument)) return argument;
    // No argument holds a quote (the splitting drops them), so only the
    // backslashes before the closing quote need escaping.
    const std::size_t kept = argument.find_last_not_of('\\') + 1;
    return "\"" + argument + std::string(argument.size() - kept, '\\') + "\"";
}

std::string Join(const std::vector<std::string>& arguments, std::size_t first,
                 std::string (*quoted)(const std::string&)) {
    std::string joined = quoted(Arguments::ArgumentAt(arguments, first));
    for (std::size_t i = first + 1; i < arguments.size(); ++i) joined += " " + quoted(arguments[i]);
    return joined;
}

}  // namespace

std::string JoinParameters(const std::vector<std::string>& arguments, std::size_t first) {
    return Join(arguments, first, QuotedWhenSpaced);
}

std::string JoinCommandLineParameters(const std::vector<std::string>& arguments, std::size_t first) {
    return Join(arguments, first, QuotedForCommandLine);
}

WatchdogConfig ReadWatchdogConfig(const std::vector<std::string>& arguments) {
    using Arguments::ArgumentAt;
    WatchdogConfig config;
    const std::string settings = Text::UpperCaseAscii(ArgumentAt(arguments, 1));
    config.OptionOffset = Text::Contains(settings, "/") ? 1 : 0;
    // The letters count in the first argument even when it is not a switch.
    config.LogEnabled = Text::Contains(settings, "L");
    config.ShowMessages = Text::Contains(settings, "S");
    config.Inform = Text::Contains(settings, "I");
    // Newer letters count only in a settings switch: a first argument without
    // a "/" is a process id, and hexadecimal digits can hold some of them.
    const bool isSwitch = config.OptionOffset == 1;
    config.HangDumps = isSwitch && Text::Contains(settings, "M");
    config.NoEcho = isSwitch && Text::Contains(settings, "N");
    config.KeepRunning = isSwitch && Text::Contains(settings, "R");
    config.KeepGuarding = config.KeepRunning || (isSwitch && Text::Contains(settings, "K"));
    config.ReportEvents = isSwitch && Text::Contains(settings, "V");

    const std::size_t at = static_cast<std::size_t>(config.OptionOffset);
    // With R the watchdog starts the program itself: no process or window come first.
    const std::size_t timeoutAt = config.KeepRunning ? at + 1 : at + 3;
    // The first value that does not parse ends the reading: the rest keep their
    // defaults, and the checks below report what matters.
    try {
        if (!config.KeepRunning) {
            config.ProcessId = Text::ParseHexArgument(ArgumentAt(arguments, at + 1));
            config.WindowHandle = Text::ParseHexArgument(ArgumentAt(arguments, at + 2));
        }
        config.Timeout = Text::ParseDecimal(ArgumentAt(arguments, timeoutAt));
    } catch (const Text::ConversionError&) {
    }
    config.ProgramPath = ArgumentAt(arguments, timeoutAt + 1);
    config.Parameters = JoinParameters(arguments, timeoutAt + 2);
    config.RestartParameters = JoinCommandLineParameters(arguments, timeoutAt + 2);

    if (config.Timeout < 0) config.Timeout = kDefaultTimeout;
    config.MissLimit = config.Timeout - 1;
    return config;
}

std::string UsageText() {
    return "No correct parameters on command line!\n"
           "please use:\n"
           "\n"
           "Setting (optional): /LSI\t S - show message, L - write log, I - inform \n"
           "process_handle\t\tHEX\n"
           "window_handle\t\tHEX\n"
           "timeout\t\t\tDEC\n"
           "program_to_run\n"
           "parameters\n"
           "\n"
           "eg: Zorvadog.exe /l 00ef5 001a0 10 \"c:\\program.exe\" /s";
}

}  // namespace Config
