/*
 * Finds PGN texts under a path and hands each one, complete and decoded, to a visitor. A directory
 * is first gathered into a sorted list, and then each file is opened by visitFile. With
 * libarchive, a file is either one stream, possibly compressed, or a tar whose PGN members are
 * decoded one by one; without it only plain .pgn files are accepted. A source that fails is
 * reported with its reason and the walk goes on.
 */
#include "datagen/import/pgn_sources.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#if BRANTOXEL_HAVE_LIBARCHIVE
#include <archive.h>
#include <archive_entry.h>
#endif

namespace Brantoxel::Datagen {

namespace fs = std::filesystem;

namespace {

using Unreadable = std::function<void(const std::string&, const std::string&)>;

// Compares case and all, so "games.PGN" does not match. It picks files in directories and members
// in tars; a file given directly does not pass through it.
bool isPgnName(const std::string& name) {
    for (const char* suffix : {".pgn", ".pgn.bz2", ".pgn.gz", ".pgn.xz", ".pgn.zst"})
        if (name.size() >= std::string_view(suffix).size() &&
            name.compare(name.size() - std::string_view(suffix).size(), std::string::npos, suffix) == 0)
            return true;
    return false;
}

#if BRANTOXEL_HAVE_LIBARCHIVE

using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;

// A reader for tar archives and for single, possibly compressed, streams.
Reader newReader(bool allowTar) {
    Reader r(archive_read_new(), archive_read_free);
    archive_read_support_filter_all(r.get());
    if (allowTar) archive_read_support_format_tar(r.get());
    // The raw format takes any data as a single entry, which is how plain or compressed PGN text
    // gets through. Without tar support, a member that is itself a tar is not unpacked.
    archive_read_support_format_raw(r.get());
    return r;
}

// The error text may be null, and a string must not be built from a null pointer.
std::string failure(archive* a) {
    const char* text = archive_error_string(a);
    return text ? text : "unreadable";
}

// The rest of the current entry, or null with the reason.
std::optional<std::string> entryBytes(archive* a, std::string& why) {
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        // Returns zero at the end of the entry and a negative number on an error. What was read
        // before an error is dropped, so a damaged stream never yields half a text.
        la_ssize_t n = archive_read_data(a, buffer, sizeof buffer);
        if (n < 0) {
            why = failure(a);
            return std::nullopt;
        }
        if (n == 0) return bytes;
        bytes.append(buffer, size_t(n));
    }
}

// A stream that may be compressed, as one text.
std::optional<std::string> decodedText(std::string_view bytes, std::string& why) {
    // The reader works directly on the caller's bytes, which must stay alive during this call; the
    // text returned is a copy.
    Reader r = newReader(false);
    archive_entry* entry = nullptr;
    if (archive_read_open_memory(r.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
        // libarchive refuses an empty stream; it is an empty text.
        if (bytes.empty()) return std::string();
        why = failure(r.get());
        return std::nullopt;
    }
    if (archive_read_next_header(r.get(), &entry) != ARCHIVE_OK) {
        if (bytes.empty()) return std::string();
        why = failure(r.get());
        return std::nullopt;
    }
    return entryBytes(r.get(), why);
}

void visitFile(const std::string& path, const PgnTextVisitor& visit, const Unreadable& unreadable) {
    Reader r = newReader(true);
    if (archive_read_open_filename(r.get(), path.c_str(), 1 << 16) != ARCHIVE_OK) {
        // An empty file is an empty PGN text, not a broken one.
        std::error_code ec;
        if (fs::file_size(path, ec) == 0 && !ec) return;
        unreadable(path, failure(r.get()));
        return;
    }
    archive_entry* entry = nullptr;
    int status = archive_read_next_header(r.get(), &entry);
    if (status != ARCHIVE_OK) {
        unreadable(path, failure(r.get()));
        return;
    }
    // Asked only after the first header has been read, since that is when the format becomes
    // known.
    if (archive_format(r.get()) == ARCHIVE_FORMAT_RAW) {
        std::string why;
        if (std::optional<std::string> text = entryBytes(r.get(), why)) visit(path, *text);
        else unreadable(path, why);
        return;
    }
    // A tar: every PGN member, decompressed on its own.
    for (; status == ARCHIVE_OK; status = archive_read_next_header(r.get(), &entry)) {
        // The name is copied because the entry is used again for the next header.
        const std::string member = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
        // The data of a member passed over here need not be read; asking for the next header skips
        // it.
        if (archive_entry_filetype(entry) != AE_IFREG || !isPgnName(member)) continue;
        const std::string name = path + ":" + member;
        std::string why;
        std::optional<std::string> bytes = entryBytes(r.get(), why);
        // Reading the member and decoding it share one reason, set by whichever step fails.
        std::optional<std::string> text = bytes ? decodedText(*bytes, why) : std::nullopt;
        if (text) visit(name, *text);
        else unreadable(name, why);
    }
    // The loop ends on any status but OK. Unless that is the end of the archive, the tar itself is
    // reported, though members visited before it keep their texts.
    if (status != ARCHIVE_EOF) unreadable(path, failure(r.get()));
}

#else

// Without libarchive only plain PGN files can be read.
void visitFile(const std::string& path, const PgnTextVisitor& visit, const Unreadable& unreadable) {
    // The length is checked first, because size() - 4 would wrap around for a shorter path.
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".pgn") != 0) {
        unreadable(path, "compressed files and archives need a build with libarchive");
        return;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad() || !in.is_open()) unreadable(path, "cannot be read");
    else visit(path, text.str());
}

#endif

} // namespace

bool forEachPgnText(const std::string& path, const PgnTextVisitor& visit, const Unreadable& unreadable) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return false;
    if (!fs::is_directory(path, ec)) {
        visitFile(path, visit, unreadable);
        return true;
    }
    std::vector<std::string> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(path, ec))
        if (e.is_regular_file() && (isPgnName(e.path().filename().string()) || e.path().extension() == ".tar"))
            files.push_back(e.path().string());
    // Directory iteration has no fixed order. Sorting makes repeated runs visit files, and so
    // number games, in the same order.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) visitFile(file, visit, unreadable);
    return true;
}

} // namespace Brantoxel::Datagen
