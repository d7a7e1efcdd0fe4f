// Files: the real working directory, through the standard library.
#include <filesystem>
#include <system_error>

#include "platform/stub/stub_internal.h"

using namespace stub;

namespace {

// Serves the Plat file operations from the real disk through C stdio and std::filesystem, while a
// Call at the head of each one lets a test script it to fail. Opening or creating wraps a FILE* in
// a PlatFile through Keep, which registers it under the current epoch; size, read, write, close
// and commit accept the handle only while it is current and live. A replacement is written to a
// temporary beside its target: PlatCommitReplacement renames it into place, PlatCloseFile discards
// it. Closing leaves the PlatFile allocated, so a later use is still recognised as misuse.
PlatFile* Keep(std::FILE* stream, std::string temporary = {}, std::string target = {}) {
    PlatFile* file = new PlatFile{Handles().epoch, true, stream, std::move(temporary), std::move(target)};
    Handles().files.push_back(file);
    return file;
}

// Closes a live file of this epoch; false when the close failed.
bool CloseStream(PlatFile* file) {
    const bool ok = std::fclose(file->stream) == 0;
    file->stream = nullptr;
    file->live = false;
    return ok;
}

void RemoveTemporary(const PlatFile* file) {
    std::error_code error;
    // The error_code overload does not throw, so a temporary that cannot be removed is passed
    // over.
    if (!file->temporary.empty()) std::filesystem::remove(file->temporary, error);
}

}  // namespace

PlatFile* PlatOpenFileRead(const char* path) {
    Call call("OpenFileRead");
    // Recorded before the checks, so a test sees failed attempts too.
    if (path) Record().filesRead.push_back(path);
    std::FILE* stream = nullptr;
    if (!call.scripted() && path && *path && !PathFails(path)) {
        const std::string mapped = MapPath(path);
        if (IsRegularFile(mapped)) stream = std::fopen(mapped.c_str(), "rb");
    }
    return call.Returns(stream != nullptr) ? Keep(stream) : nullptr;
}

bool PlatGetFileSize(PlatFile* file, uint64_t* size) {
    Call call("GetFileSize");
    if (call.scripted() || !call.Usable(file, "file") || !size) return call.Returns(false);
    const long at = std::ftell(file->stream);
    // At offset 10 of a 50-byte file, at is 10 and end becomes 50; the seek back to 10 lets
    // reading go on where it was.
    if (at < 0 || std::fseek(file->stream, 0, SEEK_END) != 0) return call.Returns(false);
    const long end = std::ftell(file->stream);
    std::fseek(file->stream, at, SEEK_SET);
    if (end < 0) return call.Returns(false);
    *size = static_cast<uint64_t>(end);
    return call.Returns(true);
}

bool PlatReadFile(PlatFile* file, void* buffer, size_t size, size_t* got) {
    Call call("ReadFile");
    if (got) *got = 0;
    if (call.scripted() || !call.Usable(file, "file") || (!buffer && size > 0)) return call.Returns(false);
    const size_t n = size > 0 ? std::fread(buffer, 1, size, file->stream) : 0;
    // A short count alone is no failure: asking for 100 bytes with 30 left gives 30 and true.
    if (n < size && std::ferror(file->stream)) return call.Returns(false);
    if (got) *got = n;
    return call.Returns(true);
}

// A replacement is a plain new file beside the one named and a rename; the
// rules of links and read-only files are the real backend's.
PlatFile* PlatCreateReplacement(const char* path) {
    Call call("CreateReplacement");
    if (path) Record().filesWritten.push_back(path);
    if (call.scripted() || !path || !*path || PathFails(path)) {
        call.Returns(false);
        return nullptr;
    }
    const std::string target = MapPath(path);
    const std::string temporary = target + ".new";
    std::FILE* stream = std::fopen(temporary.c_str(), "wb");
    return call.Returns(stream != nullptr) ? Keep(stream, temporary, target) : nullptr;
}

bool PlatWriteFile(PlatFile* file, const void* data, size_t size) {
    Call call("WriteFile");
    if (call.scripted() || !call.Usable(file, "file") || (!data && size > 0)) return call.Returns(false);
    // The size test comes first, so an empty write succeeds without handing fwrite a null pointer.
    return call.Returns(size == 0 || std::fwrite(data, 1, size, file->stream) == size);
}

bool PlatCloseFile(PlatFile* file) {
    Call call("CloseFile");
    bool failed = call.scripted() || !call.Usable(file, "file");
    if (Current(file) && file->live) {
        // Closed even when the close is scripted to fail, as a real failed
        // close still frees the descriptor.
        failed = !CloseStream(file) || failed;
        RemoveTemporary(file);
    }
    return call.Returns(!failed);
}

bool PlatCommitReplacement(PlatFile* file) {
    Call call("CommitReplacement");
    bool failed = call.scripted() || !call.Usable(file, "file");
    if (Current(file) && file->live) {
        // A plain file has no temporary and cannot be committed; it is still closed below. Putting
        // failed last lets the flush run after a scripted failure.
        failed = file->temporary.empty() || std::fflush(file->stream) != 0 || failed;
        failed = !CloseStream(file) || failed;
        // Renamed only after flush and close succeeded, so an incomplete file does not replace the
        // old target.
        if (!failed) {
            std::error_code error;
            std::filesystem::rename(file->temporary, file->target, error);
            failed = static_cast<bool>(error);
        }
        if (failed) RemoveTemporary(file);
    }
    return call.Returns(!failed);
}

// A new file, a folder, a listing and a removal: the real working directory
// through the standard library, with the real backend's refusals of names
// that exist and of what is no regular file.
PlatFile* PlatCreateNewFile(const char* path) {
    Call call("CreateNewFile");
    if (path) Record().filesWritten.push_back(path);
    std::FILE* stream = nullptr;
    if (!call.scripted() && path && *path && !PathFails(path)) {
        const std::string mapped = MapPath(path);
        std::error_code error;
        const std::filesystem::path parent = std::filesystem::path(mapped).parent_path();
        // A bare name such as "a.txt" has an empty parent and belongs to the working directory.
        const bool folder = parent.empty() || std::filesystem::is_directory(parent, error);
        // symlink_status looks at the link itself, so a dangling link counts as an existing name
        // and fopen does not write through it.
        if (folder && !std::filesystem::exists(std::filesystem::symlink_status(mapped, error))) {
            stream = std::fopen(mapped.c_str(), "wb");
        }
    }
    if (stream) std::setvbuf(stream, nullptr, _IONBF, 0);  // each write reaches the file at once
    return call.Returns(stream != nullptr) ? Keep(stream) : nullptr;
}

bool PlatCreateFolder(const char* path) {
    Call call("CreateFolder");
    if (call.scripted() || !path || !*path || PathFails(path)) return call.Returns(false);
    const std::string mapped = MapPath(path);
    std::error_code error;
    std::filesystem::create_directory(mapped, error);
    // create_directory answers false for a folder that was already there, so the outcome is taken
    // from what now stands at the path: an old folder succeeds, a file of that name fails.
    return call.Returns(std::filesystem::is_directory(mapped, error));
}

bool PlatListFolder(const char* path, PlatFolderVisit visit, void* arg) {
    Call call("ListFolder");
    if (call.scripted() || !path || !*path || !visit || PathFails(path)) return call.Returns(false);
    std::error_code error;
    std::filesystem::directory_iterator entries(MapPath(path), error);
    if (error) return call.Returns(false);
    for (const auto& entry : entries) {
        // is_regular_file follows links, so links need their own test to be left out.
        if (entry.is_regular_file(error) && !entry.is_symlink(error)) {
            visit(entry.path().filename().string().c_str(), arg);
        }
    }
    return call.Returns(true);
}

bool PlatDeleteFile(const char* path) {
    Call call("DeleteFile");
    if (call.scripted() || !path || !*path || PathFails(path)) return call.Returns(false);
    const std::string mapped = MapPath(path);
    std::error_code error;
    const auto status = std::filesystem::symlink_status(mapped, error);
    // The status is that of the name itself, so a link is refused just as a folder or a missing
    // file is.
    if (!std::filesystem::is_regular_file(status)) return call.Returns(false);
    return call.Returns(std::filesystem::remove(mapped, error));
}
