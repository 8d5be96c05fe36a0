// FEN input and output, endgame-code set-up and colour flipping.

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "position/position.h"

namespace Brantoxel {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Reads the next number the way a stream extraction would: white space
// skipped, an optional sign, then digits up to the first other character. A
// missing or unreadable number gives 0 and marks the text failed, so later
// numbers read as 0 too; values are clamped to keep clock arithmetic far from
// overflow.
int readCounter(std::string_view text, size_t& i, bool& failed, int lo, int hi) {
    while (i < text.size() && isSpace(text[i])) ++i;
    if (failed) return 0;
    size_t digits = i + (i < text.size() && text[i] == '+');
    const char* first = text.data() + digits;
    long long value = 0;
    auto [ptr, ec] = std::from_chars(first, text.data() + text.size(), value);
    if (ptr == first || (digits > i && *first == '-')) {
        failed = true;
        return 0;
    }
    i = size_t(ptr - text.data());
    if (ec == std::errc::result_out_of_range) value = *first == '-' ? lo : hi;
    return int(std::clamp<long long>(value, lo, hi));
}

// The piece a placement letter stands for, NoPiece for any other character:
// strchr alone would also find the string's terminating NUL, and a NUL byte
// can arrive in a FEN from a command line or a PGN file.
Piece pieceOfLetter(char c) {
    const char* p = c != ' ' && c != '\0' ? std::strchr(PieceLetters, c) : nullptr;
    return p ? Piece(p - PieceLetters) : NoPiece;
}

// A character for an error message: control and non-ASCII bytes as \xHH,
// so the reply stays one readable line.
std::string shown(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7f) return std::string(1, c);
    constexpr const char* Hex = "0123456789abcdef";
    return std::string("\\x") + Hex[u >> 4] + Hex[u & 15];
}

constexpr int MaxHalfmoveClock = 10000;
constexpr int MaxFullmoveNumber = 100000;

} // namespace

void Position::clear() {
    std::memset(board, 0, sizeof board);
    std::memset(typeBoards, 0, sizeof typeBoards);
    std::memset(colorBoards, 0, sizeof colorBoards);
    std::memset(counts, 0, sizeof counts);
    std::memset(castlingLoss, 0, sizeof castlingLoss);
    std::memset(castlingRookFrom, 0, sizeof castlingRookFrom);
    std::memset(castlingClear, 0, sizeof castlingClear);
    plyCount = 0;
    activeColor = White;
    placementScore = ZeroScore;
    owner = nullptr;
    current = nullptr;
    chess960 = false;
    enPassantPrior.reset();
}

void Position::addCastlingRight(Color c, Square rookFrom) {
    Square kingFrom = kingSquare(c);
    // A right needs its king and rook on their first rank; anything else would
    // let castling generate a move no rule allows.
    if (relativeRank(c, kingFrom) != 0 || board[rookFrom] != makePiece(c, Rook)) return;

    int right = (rookFrom > kingFrom ? KingSides : QueenSides) & castlingRightsOf(c);
    current->castling |= right;
    castlingLoss[kingFrom] |= right;
    castlingLoss[rookFrom] |= right;
    castlingRookFrom[right] = rookFrom;

    bool kingSide = right & KingSides;
    Square kingTo = relativeSquare(c, kingSide ? SqG1 : SqC1);
    Square rookTo = relativeSquare(c, kingSide ? SqF1 : SqD1);
    castlingClear[right] = (between(rookFrom, rookTo) | between(kingFrom, kingTo)) & ~(bit(kingFrom) | bit(rookFrom));
}

void Position::setDerivedState(PlyState* s) {
    s->checkers = attackersTo(kingSquare(activeColor)) & pieces(~activeColor);
    computeCheckInfo(s);

    s->pawnKey = Keys::NoPawnsKey;
    for (Bitboard b = pieces(); b;) {
        Square sq = popLowest(b);
        Piece pc = board[sq];
        s->positionKey ^= Keys::PieceSquareKeys[pc][sq];
        if (typeOf(pc) == Pawn)
            s->pawnKey ^= Keys::PieceSquareKeys[pc][sq];
        else if (typeOf(pc) != King)
            s->pieceMaterial[colorOf(pc)] += MidgamePieceValue[pc];
    }
    if (activeColor == Black) s->positionKey ^= Keys::SideKey;
    s->positionKey ^= Keys::CastlingKeys[s->castling];

    for (Piece pc : {WhitePawn, WhiteKnight, WhiteBishop, WhiteRook, WhiteQueen, WhiteKing,
                     BlackPawn, BlackKnight, BlackBishop, BlackRook, BlackQueen, BlackKing})
        for (int k = 0; k < counts[pc]; ++k) s->materialKey ^= Keys::PieceSquareKeys[pc][k];
}

void Position::setEnPassant(PlyState* s, Square e) {
    Color us = activeColor, them = ~us;
    Square pushed = e - pawnPush(us);
    Square origin = e + pawnPush(us);
    bool accepted = (pawnAttacks(them, e) & pieces(us, Pawn)) &&
                    (pieces(them, Pawn) & bit(pushed)) &&
                    !(pieces() & (bit(e) | bit(origin))) &&
                    (fileOf(kingSquare(us)) == fileOf(e) || !(s->kingBlockers[us] & bit(pushed)));
    // The double push can have given check only with the pawn itself or by
    // uncovering a slider on its start square. Any other check was there
    // before the push, which no legal game allows, and the legality test
    // of an en-passant capture does not look for it.
    for (Bitboard b = s->checkers & ~bit(pushed); accepted && b;)
        accepted = (between(kingSquare(us), popLowest(b)) & bit(origin)) != 0;
    if (!accepted) return;

    s->enPassant = e;
    s->positionKey ^= Keys::EnPassantKeys[fileOf(e)];

    // The record before the double push, as far as the en-passant tests read
    // it: computed with the pushed pawn off the board.
    enPassantPrior = std::make_shared<PlyState>();
    PlyState* prior = enPassantPrior.get();
    std::memset(static_cast<void*>(prior), 0, sizeof(PlyState));
    prior->enPassant = SquareNone;
    removePiece(pushed);
    board[pushed] = NoPiece;
    prior->checkers = attackersTo(kingSquare(them)) & pieces(us);
    prior->kingBlockers[White] = findSliderBlockers(pieces(Black), kingSquare(White), prior->pinningSliders[Black]);
    prior->kingBlockers[Black] = findSliderBlockers(pieces(White), kingSquare(Black), prior->pinningSliders[White]);
    putPiece(makePiece(them, Pawn), pushed);
    s->prior = prior;
}

Position& Position::setFromFen(std::string_view fen, bool isChess960, PlyState* record, PositionContext* context) {
    clear();
    std::memset(static_cast<void*>(record), 0, sizeof(PlyState));
    current = record;
    current->enPassant = SquareNone;

    // Leading white space is allowed, as validateFen allows it.
    size_t i = 0;
    const size_t n = fen.size();
    while (i < n && isSpace(fen[i])) ++i;
    int sq = SqA8;
    for (; i < n && !isSpace(fen[i]); ++i) {
        char c = fen[i];
        if (c >= '0' && c <= '9')
            sq += c - '0';
        else if (c == '/')
            sq -= 16;
        else if (Piece pc = pieceOfLetter(c); pc != NoPiece) {
            if (isSquare(sq)) putPiece(pc, Square(sq));
            ++sq;
        }
    }

    if (i < n) ++i;  // separator after the placement
    activeColor = (i < n && fen[i] == 'w') ? White : Black;
    if (i < n) ++i;  // the side letter
    if (i < n) ++i;  // its separator

    for (; i < n && !isSpace(fen[i]); ++i) {
        char c = fen[i];
        Color colour = (c >= 'a' && c <= 'z') ? Black : White;
        char upper = char(c >= 'a' && c <= 'z' ? c - 32 : c);
        Square rookSquare = SquareNone;
        Piece rook = makePiece(colour, Rook);
        if (upper == 'K') {
            for (Square s = relativeSquare(colour, SqH1); s >= relativeSquare(colour, SqA1); --s)
                if (board[s] == rook) { rookSquare = s; break; }
        } else if (upper == 'Q') {
            for (Square s = relativeSquare(colour, SqA1); s <= relativeSquare(colour, SqH1); ++s)
                if (board[s] == rook) { rookSquare = s; break; }
        } else if (upper >= 'A' && upper <= 'H')
            rookSquare = relativeSquare(colour, makeSquare(upper - 'A', 0));
        if (rookSquare != SquareNone && pieces(colour, King)) addCastlingRight(colour, rookSquare);
    }

    setDerivedState(current);

    // En passant: one character, and a second only after a file letter; the
    // counters are read from whatever follows, so "-x 5 9" has none.
    if (i < n) ++i;  // separator before the en-passant field
    char col = i < n ? fen[i++] : '\0';
    if (col >= 'a' && col <= 'h') {
        char row = i < n ? fen[i++] : '\0';
        if ((row == '6' && activeColor == White) || (row == '3' && activeColor == Black))
            setEnPassant(current, makeSquare(col - 'a', row - '1'));
    }

    bool failed = false;
    current->halfmoveClock = readCounter(fen, i, failed, 0, MaxHalfmoveClock);
    int fullmove = readCounter(fen, i, failed, 0, MaxFullmoveNumber);
    plyCount = std::max(2 * (fullmove - 1), 0) + (activeColor == Black);

    chess960 = isChess960;
    owner = context;
    current->accumulator.state[White] = current->accumulator.state[Black] = RefreshRequired;
    return *this;
}

std::optional<std::string> Position::validateFen(std::string_view fen) {
    size_t i = 0;
    while (i < fen.size() && isSpace(fen[i])) ++i;
    size_t end = i;
    while (end < fen.size() && !isSpace(fen[end])) ++end;
    std::string_view placement = fen.substr(i, end - i);
    if (placement.empty()) return "missing piece placement";

    int ranks = 1, squares = 0;
    int pieceCount[ColorCount] = {}, typeCount[ColorCount][PieceTypeCount] = {};
    for (char c : placement) {
        if (c == '/') {
            if (squares != 8) return "rank " + std::to_string(9 - ranks) + " does not have 8 squares";
            ++ranks;
            squares = 0;
            if (ranks > 8) return "more than 8 ranks";
        } else if (c >= '1' && c <= '8') {
            squares += c - '0';
        } else if (Piece pc = pieceOfLetter(c); pc != NoPiece) {
            Color colour = colorOf(pc);
            if (typeOf(pc) == Pawn && (ranks == 1 || ranks == 8)) return "pawn on the first or last rank";
            pieceCount[colour]++;
            typeCount[colour][typeOf(pc)]++;
            ++squares;
        } else
            return "unknown character '" + shown(c) + "' in piece placement";
        if (squares > 8) return "rank " + std::to_string(9 - ranks) + " has more than 8 squares";
    }
    if (squares != 8) return "rank " + std::to_string(9 - ranks) + " does not have 8 squares";
    if (ranks != 8) return "fewer than 8 ranks";
    for (Color c : {White, Black}) {
        const char* name = c == White ? "white" : "black";
        const int* count = typeCount[c];
        if (count[King] != 1) return std::string("not exactly one ") + name + " king";
        if (pieceCount[c] > 16) return std::string("more than 16 ") + name + " pieces";
        if (count[Pawn] > 8) return std::string("more than 8 ") + name + " pawns";
        // Each piece beyond the starting set is a promoted pawn. A board with
        // more (a dozen queens) is in no game, and its material overflows
        // the halves of the packed scores.
        int promoted = std::max(count[Knight] - 2, 0) + std::max(count[Bishop] - 2, 0) +
                       std::max(count[Rook] - 2, 0) + std::max(count[Queen] - 1, 0);
        if (promoted > 8 - count[Pawn])
            return std::string("more promoted ") + name + " pieces than missing " + name + " pawns";
    }

    i = end;
    while (i < fen.size() && isSpace(fen[i])) ++i;
    end = i;
    while (end < fen.size() && !isSpace(fen[end])) ++end;
    std::string_view side = fen.substr(i, end - i);
    if (side != "w" && side != "b") return "side to move must be w or b";

    // Placement and side are sound, so the trusting set-up is safe to run.
    auto record = std::make_unique<PlyState>();
    Position probe;
    probe.setFromFen(fen, false, record.get(), nullptr);
    Color them = ~probe.sideToMove();
    if (probe.attackersTo(probe.kingSquare(them)) & probe.pieces(probe.sideToMove()))
        return "the side not to move is in check";
    return std::nullopt;
}

std::string Position::toFen() const {
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        for (int file = 0; file < 8; ++file) {
            int empty = 0;
            for (; file < 8 && isEmpty(makeSquare(file, rank)); ++file) ++empty;
            if (empty) fen += char('0' + empty);
            if (file < 8) fen += PieceLetters[board[makeSquare(file, rank)]];
        }
        if (rank > 0) fen += '/';
    }
    fen += activeColor == White ? " w " : " b ";

    constexpr int Order[4] = {WhiteKingSide, WhiteQueenSide, BlackKingSide, BlackQueenSide};
    constexpr char Letters[4] = {'K', 'Q', 'k', 'q'};
    for (int k = 0; k < 4; ++k) {
        if (!canCastle(Order[k])) continue;
        if (chess960) {
            char file = char('a' + fileOf(castlingRookFrom[Order[k]]));
            fen += Order[k] & WhiteCastling ? char(file - 32) : file;
        } else
            fen += Letters[k];
    }
    if (!castlingRights()) fen += '-';

    Square ep = current->enPassant;
    if (ep == SquareNone)
        fen += " - ";
    else {
        fen += ' ';
        fen += char('a' + fileOf(ep));
        fen += char('1' + rankOf(ep));
        fen += ' ';
    }
    fen += std::to_string(current->halfmoveClock) + ' ' +
           std::to_string(1 + (plyCount - (activeColor == Black)) / 2);
    return fen;
}

void Position::flip() {
    std::string fen = toFen();
    size_t space = fen.find(' ');
    std::string placement = fen.substr(0, space);
    std::string flipped;
    size_t start = 0;
    bool first = true;
    while (start <= placement.size()) {
        size_t slash = placement.find('/', start);
        if (slash == std::string::npos) slash = placement.size();
        std::string group = placement.substr(start, slash - start);
        flipped.insert(0, group + (first ? " " : "/"));
        first = false;
        start = slash + 1;
    }

    size_t sideAt = space + 1;
    flipped += fen[sideAt] == 'w' ? "B " : "W ";
    size_t castleEnd = fen.find(' ', sideAt + 2);
    flipped += fen.substr(sideAt + 2, castleEnd - sideAt - 2) + ' ';
    for (char& c : flipped) {
        if (c >= 'a' && c <= 'z') c = char(c - 32);
        else if (c >= 'A' && c <= 'Z') c = char(c + 32);
    }

    size_t epEnd = fen.find(' ', castleEnd + 1);
    std::string ep = fen.substr(castleEnd + 1, epEnd - castleEnd - 1);
    if (ep != "-") ep[1] = ep[1] == '3' ? '6' : '3';
    flipped += ep + fen.substr(epEnd);

    setFromFen(flipped, chess960, current, owner);
}

Position& Position::setFromEndgameCode(std::string_view code, Color strong, PlyState* record) {
    size_t secondKing = code.find('K', 1);
    size_t strongEnd = std::min(code.find('v'), secondKing);
    std::string weakSide(code.substr(secondKing));
    std::string strongSide(code.substr(0, strongEnd));
    std::string& lower = strong == White ? weakSide : strongSide;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));

    std::string fen = "8/" + weakSide + char('0' + 8 - weakSide.size()) + "/8/8/8/8/" + strongSide +
                      char('0' + 8 - strongSide.size()) + "/8 w - - 0 10";
    return setFromFen(fen, false, record, nullptr);
}

} // namespace Brantoxel
