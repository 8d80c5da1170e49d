#include "platform/native_paths.hpp"

#include <utility>

namespace tarvik {

namespace {

// Lowers ASCII letters only and turns / into \, so C:/Windows and c:\WINDOWS compare equal. The
// length never changes, which covers() relies on when it compares sizes before folding.
std::string folded(std::string_view path) {
    std::string out(path);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '/') c = '\\';
    }
    return out;
}

class Files final : public FileSystem {
public:
    Files(FileSystem& inner, NativePaths& paths) : inner_(inner), paths_(paths) {}

    std::string existingFile(const std::string& path) override {
        NativePaths::Scope scope(paths_, path);
        return inner_.existingFile(path);
    }
    std::optional<std::vector<uint8_t>> ownFileBytes(const std::string& path, size_t limit,
                                                     bool oneName) override {
        NativePaths::Scope scope(paths_, path);
        return inner_.ownFileBytes(path, limit, oneName);
    }
    uint64_t fileSize(const std::string& path) override {
        NativePaths::Scope scope(paths_, path);
        return inner_.fileSize(path);
    }
    void createFolder(const std::string& path) override {
        NativePaths::Scope scope(paths_, path);
        inner_.createFolder(path);
    }
    void createHiddenFolder(const std::string& path, const std::string& by) override {
        NativePaths::Scope scope(paths_, path);
        inner_.createHiddenFolder(path, by);
    }
    void showFolder(const std::string& path) override {
        NativePaths::Scope scope(paths_, path);
        inner_.showFolder(path);
    }
    // The folder is held by its handle, which stays on the folder it was opened on.
    std::unique_ptr<HeldFolder> holdFolder(const std::string& path) override {
        NativePaths::Scope scope(paths_, path);
        return inner_.holdFolder(path);
    }
    NativeStretch nativeStretch(const std::string& path) override;
    void deleteFile(const std::string& path) override {
        NativePaths::Scope scope(paths_, path);
        inner_.deleteFile(path);
    }
    void writeFile(const std::string& path, std::span<const uint8_t> bytes) override {
        NativePaths::Scope scope(paths_, path);
        inner_.writeFile(path, bytes);
    }
    std::unique_ptr<PendingFile> pendingFile(const std::string& target) override;
    void appendLines(const std::string& path, const std::vector<std::string>& lines) override {
        NativePaths::Scope scope(paths_, path);
        inner_.appendLines(path, lines);
    }
    std::vector<std::string> subFolders(const std::string& path) override {
        NativePaths::Scope scope(paths_, path);
        return inner_.subFolders(path);
    }
    std::vector<std::string> filesIn(const std::string& path) override {
        NativePaths::Scope scope(paths_, path);
        return inner_.filesIn(path);
    }
    void clearReadOnly(const std::string& path) override {
        NativePaths::Scope scope(paths_, path);
        inner_.clearReadOnly(path);
    }
    void removeFolder(const std::string& path, const std::vector<std::string>& files) override {
        NativePaths::Scope scope(paths_, path);
        inner_.removeFolder(path, files);
    }
    std::vector<std::string> abandonedFolders(const std::string& path) override {
        NativePaths::Scope scope(paths_, path);
        return inner_.abandonedFolders(path);
    }
    void refuseLinksBelow(const std::string& path, const std::string& top) override {
        NativePaths::Scope scope(paths_, path, top);
        inner_.refuseLinksBelow(path, top);
    }

private:
    FileSystem& inner_;
    NativePaths& paths_;
};

// Its path is written through the profile service (whose own wrapper scopes it);
// putting it in place and removing it are file calls of ours.
class Pending final : public PendingFile {
public:
    // The target is copied because the later calls need it for their Scopes, long after
    // pendingFile() has returned.
    Pending(std::unique_ptr<PendingFile> inner, NativePaths& paths, std::string target)
        : inner_(std::move(inner)), paths_(paths), target_(std::move(target)) {}
    ~Pending() override {
        NativePaths::Scope scope(paths_, target_);
        // Destroys the inner file by hand while the Scope still lives. Left to the member's own
        // destruction, it would go after this body, with redirection already back on, and any file
        // work it does could land in the redirected folder.
        inner_.reset();
    }
    const std::string& path() const override { return inner_->path(); }
    void write(std::span<const uint8_t> bytes) override {
        // The target decides here, not path(), so creating, writing, committing and removing are
        // all judged by the same name.
        NativePaths::Scope scope(paths_, target_);
        inner_->write(bytes);
    }
    void commit() override {
        NativePaths::Scope scope(paths_, target_);
        inner_->commit();
    }

private:
    std::unique_ptr<PendingFile> inner_;
    NativePaths& paths_;
    std::string target_;
};

NativeStretch Files::nativeStretch(const std::string& path) { return NativeStretch(paths_, path); }

std::unique_ptr<PendingFile> Files::pendingFile(const std::string& target) {
    NativePaths::Scope scope(paths_, target);
    return std::make_unique<Pending>(inner_.pendingFile(target), paths_, target);
}

class Profiles final : public ProfileStrings {
public:
    Profiles(ProfileStrings& inner, NativePaths& paths) : inner_(inner), paths_(paths) {}
    std::string getString(std::string_view section, std::string_view key, std::string_view def,
                          const std::string& path) override {
        NativePaths::Scope scope(paths_, path);
        return inner_.getString(section, key, def, path);
    }
    bool writeString(std::string_view section, std::string_view key, std::string_view value,
                     const std::string& path) override {
        NativePaths::Scope scope(paths_, path);
        return inner_.writeString(section, key, value, path);
    }
    void flush(const std::string& path) override {
        NativePaths::Scope scope(paths_, path);
        inner_.flush(path);
    }
    std::optional<std::vector<uint8_t>> fileBytes(const std::string& path, size_t limit) override {
        NativePaths::Scope scope(paths_, path);
        return inner_.fileBytes(path, limit);
    }

private:
    ProfileStrings& inner_;
    NativePaths& paths_;
};

class PicturesAt final : public Pictures {
public:
    PicturesAt(Pictures& inner, FileSystem& files, NativePaths& paths)
        : inner_(inner), files_(files), paths_(paths) {}

    PictureRef loadFile(const std::string& path) override {
        if (!paths_.covers(path)) return inner_.loadFile(path);
        std::vector<uint8_t> bytes;
        {
            NativePaths::Scope scope(paths_, path);
            bytes = inner_.readFile(path);
        }
        return inner_.loadBytes(bytes);
    }
    std::vector<uint8_t> readFile(const std::string& path) override {
        NativePaths::Scope scope(paths_, path);
        return inner_.readFile(path);
    }
    PictureRef loadBytes(std::span<const uint8_t> bytes) override { return inner_.loadBytes(bytes); }
    std::function<PictureRef()> loadBytesAhead(std::vector<uint8_t> bytes) override {
        return inner_.loadBytesAhead(std::move(bytes));
    }
    std::vector<uint8_t> bitmapFile(const Picture* picture, int width, int height,
                                    uint32_t background) override {
        return inner_.bitmapFile(picture, width, height, background);
    }
    void saveBitmap(const Picture* picture, int width, int height, uint32_t background,
                    const std::string& path) override {
        if (!paths_.covers(path)) return inner_.saveBitmap(picture, width, height, background, path);
        std::vector<uint8_t> bytes = inner_.bitmapFile(picture, width, height, background);
        NativePaths::Scope scope(paths_, path);
        files_.writeFile(path, bytes);
    }
    PictureRef iconFromBytes(std::span<const uint8_t> iconFile, int size) override {
        return inner_.iconFromBytes(iconFile, size);
    }
    bool isJpegBytes(std::span<const uint8_t> bytes) override { return inner_.isJpegBytes(bytes); }
    std::vector<uint8_t> fitJpeg(std::span<const uint8_t> bytes, uint64_t maxBytes, int width,
                                 int height) override {
        return inner_.fitJpeg(bytes, maxBytes, width, height);
    }
    std::vector<uint8_t> fitJpegKeepingShape(std::span<const uint8_t> bytes, uint64_t maxBytes,
                                             int longest) override {
        return inner_.fitJpegKeepingShape(bytes, maxBytes, longest);
    }
    std::vector<uint8_t> builtInLogonPicture(int id, uint64_t maxBytes) override {
        return inner_.builtInLogonPicture(id, maxBytes);
    }
    void checkDecodable(std::span<const uint8_t> bytes) override { inner_.checkDecodable(bytes); }

private:
    Pictures& inner_;
    FileSystem& files_;
    NativePaths& paths_;
};

}  // namespace

void NativePaths::enable() {
    std::string folder = folded(system_.windowsDirectory());
    while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
    windowsFolder_ = folder;
}

bool NativePaths::covers(std::string_view path) const {
    if (!enabled() || path.size() < windowsFolder_.size()) return false;
    const std::string f = folded(path);
    if (f.compare(0, windowsFolder_.size(), windowsFolder_) != 0) return false;
    return f.size() == windowsFolder_.size() || f[windowsFolder_.size()] == '\\' ||
           windowsFolder_.back() == '\\';
}

NativeStretch::NativeStretch(NativePaths& paths, std::string_view path, std::string_view other)
    : paths_(&paths) {
    if (!paths.covers(path) && !(other.size() && paths.covers(other))) return;
    off_ = true;
    if (paths.depth_++ == 0) paths.turnedOff_ = paths.redirection_.turnOff();
}

NativeStretch::~NativeStretch() {
    if (!off_) return;
    if (--paths_->depth_ == 0 && std::exchange(paths_->turnedOff_, false)) paths_->redirection_.turnOn();
}

NativeStretch FileSystem::nativeStretch(const std::string&) { return {}; }

std::unique_ptr<FileSystem> nativePathFiles(FileSystem& inner, NativePaths& paths) {
    return std::make_unique<Files>(inner, paths);
}
std::unique_ptr<ProfileStrings> nativePathProfiles(ProfileStrings& inner, NativePaths& paths) {
    return std::make_unique<Profiles>(inner, paths);
}
// `files` receives the bytes of bitmaps saved to covered paths; other saves go through `inner`.
std::unique_ptr<Pictures> nativePathPictures(Pictures& inner, FileSystem& files, NativePaths& paths) {
    return std::make_unique<PicturesAt>(inner, files, paths);
}

}  // namespace tarvik
