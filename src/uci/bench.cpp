/*
 * Turns the arguments of a benchmark request into a list of UCI command lines; nothing is executed
 * here, the caller gets the strings. benchCommands splits the arguments into six words with
 * defaults, then takes its positions from the built-in list, the current FEN or a file. Each
 * position becomes a "position fen" command followed by a search or eval command, usually with an
 * evaluation switch before them. Lines that set an option pass through unchanged, so a position
 * list can change engine settings between its entries.
 */
#include "uci/bench.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

namespace Brantoxel {

// Entries are either complete "setoption" commands or FENs, some with a "moves" suffix that stays
// valid once "position fen " is put in front. Order matters: the Chess960 option is switched on
// just before the entry that needs it and off again after it. The list is built on the first call
// and lives until the program ends, so the returned reference stays valid.
const std::vector<std::string>& defaultBenchLines() {
    static const std::vector<std::string> lines = {
        "setoption name UCI_Chess960 value false",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 10",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 11",
        "4rrk1/pp1n3p/3q2pQ/2p1pb2/2PP4/2P3N1/P2B2PP/4RRK1 b - - 7 19",
        "rq3rk1/ppp2ppp/1bnpb3/3N2B1/3NP3/7P/PPPQ1PP1/2KR3R w - - 7 14 moves d4e6",
        "r1bq1r1k/1pp1n1pp/1p1p4/4p2Q/4Pp2/1BNP4/PPP2PPP/3R1RK1 w - - 2 14 moves g2g4",
        "r3r1k1/2p2ppp/p1p1bn2/8/1q2P3/2NPQN2/PPP3PP/R4RK1 b - - 2 15",
        "r1bbk1nr/pp3p1p/2n5/1N4p1/2Np1B2/8/PPP2PPP/2KR1B1R w kq - 0 13",
        "r1bq1rk1/ppp1nppp/4n3/3p3Q/3P4/1BP1B3/PP1N2PP/R4RK1 w - - 1 16",
        "4r1k1/r1q2ppp/ppp2n2/4P3/5Rb1/1N1BQ3/PPP3PP/R5K1 w - - 1 17",
        "2rqkb1r/ppp2p2/2npb1p1/1N1Nn2p/2P1PP2/8/PP2B1PP/R1BQK2R b KQ - 0 11",
        "r1bq1r1k/b1p1npp1/p2p3p/1p6/3PP3/1B2NN2/PP3PPP/R2Q1RK1 w - - 1 16",
        "3r1rk1/p5pp/bpp1pp2/8/q1PP1P2/b3P3/P2NQRPP/1R2B1K1 b - - 6 22",
        "r1q2rk1/2p1bppp/2Pp4/p6b/Q1PNp3/4B3/PP1R1PPP/2K4R w - - 2 18",
        "4k2r/1pb2ppp/1p2p3/1R1p4/3P4/2r1PN2/P4PPP/1R4K1 b - - 3 22",
        "3q2k1/pb3p1p/4pbp1/2r5/PpN2N2/1P2P2P/5PP1/Q2R2K1 b - - 4 26",
        "6k1/6p1/6Pp/ppp5/3pn2P/1P3K2/1PP2P2/3N4 b - - 0 1",
        "3b4/5kp1/1p1p1p1p/pP1PpP1P/P1P1P3/3KN3/8/8 w - - 0 1",
        "2K5/p7/7P/5pR1/8/5k2/r7/8 w - - 0 1 moves g5g6 f3e3 g6g5 e3f3",
        "8/6pk/1p6/8/PP3p1p/5P2/4KP1q/3Q4 w - - 0 1",
        "7k/3p2pp/4q3/8/4Q3/5Kp1/P6b/8 w - - 0 1",
        "8/2p5/8/2kPKp1p/2p4P/2P5/3P4/8 w - - 0 1",
        "8/1p3pp1/7p/5P1P/2k3P1/8/2K2P2/8 w - - 0 1",
        "8/pp2r1k1/2p1p3/3pP2p/1P1P1P1P/P5KR/8/8 w - - 0 1",
        "8/3p4/p1bk3p/Pp6/1Kp1PpPp/2P2P1P/2P5/5B2 b - - 0 1",
        "5k2/7R/4P2p/5K2/p1r2P1p/8/8/8 b - - 0 1",
        "6k1/6p1/P6p/r1N5/5p2/7P/1b3PP1/4R1K1 w - - 0 1",
        "1r3k2/4q3/2Pp3b/3Bp3/2Q2p2/1p1P2P1/1P2KP2/3N4 w - - 0 1",
        "6k1/4pp1p/3p2p1/P1pPb3/R7/1r2P1PP/3B1P2/6K1 w - - 0 1",
        "8/3p3B/5p2/5P2/p7/PP5b/k7/6K1 w - - 0 1",
        "5rk1/q6p/2p3bR/1pPp1rP1/1P1Pp3/P3B1Q1/1K3P2/R7 w - - 93 90",
        "4rrk1/1p1nq3/p7/2p1P1pp/3P2bp/3Q1Bn1/PPPB4/1K2R1NR w - - 40 21",
        "r3k2r/3nnpbp/q2pp1p1/p7/Pp1PPPP1/4BNN1/1P5P/R2Q1RK1 w kq - 0 16",
        "3Qb1k1/1r2ppb1/pN1n2q1/Pp1Pp1Pr/4P2p/4BP2/4B1R1/1R5K b - - 11 40",
        "4k3/3q1r2/1N2r1b1/3ppN2/2nPP3/1B1R2n1/2R1Q3/3K4 w - - 5 1",
        "8/8/8/8/5kp1/P7/8/1K1N4 w - - 0 1",
        "8/8/8/5N2/8/p7/8/2NK3k w - - 0 1",
        "8/3k4/8/8/8/4B3/4KB2/2B5 w - - 0 1",
        "8/8/1P6/5pr1/8/4R3/7k/2K5 w - - 0 1",
        "8/2p4P/8/kr6/6R1/8/8/1K6 w - - 0 1",
        "8/8/3P3k/8/1p6/8/1P6/1K3n2 b - - 0 1",
        "8/R7/2q5/8/6k1/8/1P5p/K6R w - - 0 124",
        "6k1/3b3r/1p1p4/p1n2p2/1PPNpP1q/P3Q1p1/1R1RB1P1/5K2 b - - 0 1",
        "r2r1n2/pp2bk2/2p1p2p/3q4/3PN1QP/2P3R1/P4PP1/5RK1 w - - 0 1",
        "8/8/8/8/8/6k1/6p1/6K1 w - -",
        "7k/7P/6K1/8/3B4/8/8/8 b - -",
        "setoption name UCI_Chess960 value true",
        "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1 moves g2g3 d7d5 d2d4 c8h3 c1g5 e8d6 g5e7 f7f6",
        "setoption name UCI_Chess960 value false",
    };
    return lines;
}

namespace {

// A file that cannot be opened ends the whole process with status 1. Empty lines are dropped,
// since each would otherwise become a position command without a FEN.
std::vector<std::string> readPositionFile(const std::string& name) {
    std::ifstream file(name);
    if (!file.is_open()) {
        std::cerr << "Unable to open file " << name << std::endl;
        std::exit(1);
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

} // namespace

// The words are positional: hash, threads, limit, position source, limit type, evaluation. To name
// a source, the three before it must be given too. Example: "64 4 20 current" sets Hash to 64 and
// Threads to 4, then runs "go depth 20" on currentFen, with the classical evaluation because
// "mixed" starts with it.
std::vector<std::string> benchCommands(const std::string& arguments, const std::string& currentFen) {
    std::istringstream words(arguments);
    // Each call consumes one word, so the calls below must stay in this order. Once the words run
    // out, all later calls return their fallback. Nothing is validated here; the words go into the
    // commands as typed.
    auto next = [&](const char* fallback) {
        std::string word;
        return (words >> word) ? word : std::string(fallback);
    };
    std::string hash = next("16");
    std::string threads = next("1");
    std::string limit = next("13");
    std::string source = next("default");
    std::string limitType = next("depth");
    std::string evalChoice = next("mixed");

    // For "eval" the limit word is read but not used.
    std::string go = limitType == "eval" ? "eval" : "go " + limitType + " " + limit;

    std::vector<std::string> positions;
    // A source other than these two keywords is taken as a file name.
    if (source == "default")
        positions = defaultBenchLines();
    else if (source == "current")
        positions = {currentFen};
    else
        positions = readPositionFile(source);

    std::vector<std::string> commands = {"setoption name Threads value " + threads,
                                         "setoption name Hash value " + hash, "ucinewgame"};
    // Counts positions only, so option lines do not disturb the alternation of "mixed": positions
    // 0, 2, 4 run with NNUE off and 1, 3, 5 with it on.
    int n = 0;
    for (const std::string& line : positions) {
        // Matches the word anywhere in the line, not just at its start.
        if (line.find("setoption") != std::string::npos) {
            commands.push_back(line);
            continue;
        }
        // An unrecognised choice adds no switch, which leaves the setting as it was.
        if (evalChoice == "classical" || (evalChoice == "mixed" && n % 2 == 0))
            commands.push_back("setoption name Use NNUE value false");
        else if (evalChoice == "NNUE" || evalChoice == "mixed")
            commands.push_back("setoption name Use NNUE value true");
        commands.push_back("position fen " + line);
        commands.push_back(go);
        ++n;
    }
    // Leaves NNUE switched on after the run, whatever the choice was or the setting before it.
    commands.push_back("setoption name Use NNUE value true");
    return commands;
}

} // namespace Brantoxel
