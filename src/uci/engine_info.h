#pragma once
// Identification and build texts, and where the program was started from.

#include <string>

namespace Brantoxel {

struct LaunchInfo {
    std::string programPath;
    std::string workingDirectory;
    std::string programDirectory;
};

extern LaunchInfo Launch;

void captureLaunchInfo(const char* argv0);

// "Brantoxel DDMMYY" then " by " (plain) or "\nid author " (protocol form),
// then the author text.
std::string engineInfo(bool protocolForm);

// Version text from a compiler date such as "Apr 28 2021": "280421".
std::string versionFromDate(const std::string& date);

std::string compilerInfo();

} // namespace Brantoxel
