#include "uci/debug_log.h"

#include <cstdlib>
#include <fstream>
#include <iostream>

#include "core/fatal.h"

namespace Brantoxel {

namespace {

// Shared by both Ties: the file holds one conversation.
std::streambuf::int_type lastLogged = '\n';

class LogTee {
public:
    LogTee() : inTie(std::cin.rdbuf(), file.rdbuf()), outTie(std::cout.rdbuf(), file.rdbuf()) {}
    ~LogTee() { stop(); }

    void start(const std::string& fileName) {
        if (file.is_open()) return;
        file.open(fileName, std::ios::out | std::ios::trunc);
        if (!file.is_open()) fatalError("Unable to open debug log file " + fileName);
        std::cin.rdbuf(&inTie);
        std::cout.rdbuf(&outTie);
    }

    void stop() {
        if (!file.is_open()) return;
        std::cout.rdbuf(outTie.target);
        std::cin.rdbuf(inTie.target);
        file.close();
    }

private:
    std::ofstream file;
    Tie inTie;
    Tie outTie;
};

} // namespace

Tie::int_type Tie::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return target->pubsync() == 0 ? traits_type::not_eof(c) : traits_type::eof();
    return log(target->sputc(traits_type::to_char_type(c)), "<< ");
}

Tie::int_type Tie::underflow() { return target->sgetc(); }

Tie::int_type Tie::uflow() { return log(target->sbumpc(), ">> "); }

int Tie::sync() {
    logTarget->pubsync();
    return target->pubsync();
}

Tie::int_type Tie::log(int_type c, const char* prefix) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return c;
    if (lastLogged == '\n') logTarget->sputn(prefix, 3);
    lastLogged = logTarget->sputc(traits_type::to_char_type(c));
    // A fatal error ends the process without closing the file, so every
    // finished line goes to it at once, the commands read included.
    if (lastLogged == '\n') logTarget->pubsync();
    return c;
}

void startLog(const std::string& fileName) {
    // Created on first use, before any redirection, so it wraps the console's
    // own buffers; its destruction at exit restores them.
    static LogTee tee;
    if (fileName.empty())
        tee.stop();
    else
        tee.start(fileName);
}

} // namespace Brantoxel
