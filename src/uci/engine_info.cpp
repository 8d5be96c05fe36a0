/*
 * Records where the program was started from and builds the texts that name the engine and its
 * build. Launch is filled once by captureLaunchInfo, which must run before loadNetwork reads
 * programDirectory from it. The other functions keep no state and work from compile-time macros
 * and constants.
 */
#include "uci/engine_info.h"

#include <cstdio>

#include "core/arch.h"
#include "core/platform.h"

namespace Brantoxel {

LaunchInfo Launch;

void captureLaunchInfo(const char* argv0) {
    Launch.programPath = argv0 ? argv0 : "";
    Launch.workingDirectory = Platform::currentDirectory();
    size_t slash = Launch.programPath.find_last_of("/\\");
    Launch.programDirectory = slash == std::string::npos ? "./" : Launch.programPath.substr(0, slash + 1);
    // A path without a slash became "./" above, so it lands here too. Dropping only the dot keeps
    // the slash as separator: in /home/u, "./bin/x" gives "/home/u/bin/".
    if (Launch.programDirectory.rfind("./", 0) == 0)
        Launch.programDirectory = Launch.workingDirectory + Launch.programDirectory.substr(1);
}

std::string versionFromDate(const std::string& date) {
    static const std::string Months = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec";
    if (date.size() < 11) return date;
    std::string month = date.substr(0, 3);
    size_t at = Months.find(month);
    // Names sit four characters apart, so "Apr" at offset 12 gives 1 + 12 / 4 = 4; an unknown
    // month gives 0.
    int monthNumber = at == std::string::npos ? 0 : int(1 + at / 4);
    std::string day = date.substr(4, 2);
    // __DATE__ pads a one-digit day with a space.
    if (day[0] == ' ') day[0] = '0';
    char text[8];
    std::snprintf(text, sizeof text, "%s%02d%s", day.c_str(), monthNumber, date.substr(date.size() - 2).c_str());
    return text;
}

std::string engineInfo(bool protocolForm) {
    return "Brantoxel " + versionFromDate(__DATE__) + (protocolForm ? "\nid author " : " by ") +
           "the Brantoxel developers (see AUTHORS file)";
}

std::string compilerInfo() {
    std::string text = "\nCompiled by ";
#if defined(__clang__)
    text += "clang++ " + std::to_string(__clang_major__) + "." + std::to_string(__clang_minor__) + "." +
            std::to_string(__clang_patchlevel__);
#elif defined(__GNUC__)
    text += "g++ " + std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__) + "." +
            std::to_string(__GNUC_PATCHLEVEL__);
#else
    text += "unknown compiler ";
#endif
    text += std::string(" on ") + Platform::SystemName;
    text += "\nCompilation settings include: ";
    text += sizeof(void*) == 8 ? " 64bit" : " 32bit";
    text += Arch::Settings;
    text += std::string(", level ") + Arch::Level + (Arch::Native ? " (native)" : "");
    text += "\n__VERSION__ macro expands to: ";
#if defined(__VERSION__)
    text += __VERSION__;
#else
    text += "(undefined macro)";
#endif
    text += "\n";
    return text;
}

} // namespace Brantoxel
