// network_probe NETWORK_FILE < FENS: prints the engine's network score
// (evaluateNetwork, before the evaluation entry's rescaling) of every FEN
// line, one integer a line, so the trainer's tests can hold the exporter's
// integer model against the engine's own code.

#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "eval/nnue/network.h"
#include "position/position.h"
#include "eval/init.h"

int main(int argc, char** argv) {
    using namespace Brantoxel;
    if (argc != 2) {
        std::cerr << "usage: network_probe NETWORK_FILE < FENS\n";
        return 2;
    }
    initTables();
    std::ifstream file(argv[1], std::ios::binary);
    const std::unique_ptr<Eval::NNUE::Network> net = Eval::NNUE::readNetwork(file);
    if (!net) {
        std::cerr << "network_probe: " << argv[1] << " is not a network file of this engine\n";
        return 1;
    }
    for (std::string fen; std::getline(std::cin, fen);) {
        if (fen.empty()) continue;
        auto record = std::make_unique<PlyState>();
        Position pos;
        pos.setFromFen(fen, false, record.get(), nullptr);
        std::cout << Eval::NNUE::evaluateNetwork(pos, *net) << '\n';
    }
    return 0;
}
