#pragma once
// The debug log copies the whole console conversation into a file. It sits in
// the stream buffers of standard input and standard output, so no other code
// knows about it: while it is on, both streams read and write through a Tie
// that forwards every character to the original buffer and copies it into
// the file, starting each line with ">> " (read) or "<< " (written).
//
// A Tie has no buffer of its own, so every character passes through overflow
// or uflow. The two Ties share one "last character logged", since lines of
// both directions alternate in the one file; a line keeps the prefix of its
// first character.

#include <streambuf>
#include <string>

namespace Brantoxel {

class Tie : public std::streambuf {
public:
    Tie(std::streambuf* forwardTo, std::streambuf* logTo) : target(forwardTo), logTarget(logTo) {}

    std::streambuf* target;     // the buffer the stream had before logging began
    std::streambuf* logTarget;  // the log file's buffer

protected:
    int_type overflow(int_type c) override;
    int_type underflow() override;
    int_type uflow() override;
    int sync() override;

private:
    int_type log(int_type c, const char* prefix);
};

// Change handler of "Debug Log File": the first non-empty name opens the log
// (fatal when the file cannot be opened); an empty name closes it. A new name
// while a log is open changes nothing, so the first file stays in use. The
// log is closed and the console restored at process exit; every finished
// line is in the file already, so an exit on a fatal error loses none.
void startLog(const std::string& fileName);

} // namespace Brantoxel
