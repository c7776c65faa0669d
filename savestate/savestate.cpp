/*
 * Opens, decodes and saves savestates by chaining two tables. A file form unwraps the file:
 * DuckStation's own header, or the whole file through a codec. A layout, recognised from the
 * unwrapped data's first bytes, then gives the frame buffer's offset and the RAM's offset. The
 * Savestate keeps the unwrapped data together with its form and recorded packing. Decoding reads
 * the 1 MiB at the stored offset, and encoding writes the pictures' words over those same bytes
 * and rewraps the whole data, so every other byte goes back unchanged.
 */
#include "savestate.h"

#include <algorithm>

#include "failure.h"
#include "file_forms.h"
#include "frame_buffer.h"

namespace hueloft {

using namespace savestate;

namespace {

// Every file form, tried in this order: DuckStation's header first, since
// anything else is taken as packed whole.
const FileForm* const kFileForms[] = {&kDuckStationFile, &kWholeFile};

// Enough of a packed file's start to unpack the first kSniffBytes of its data.
constexpr std::size_t kSniffFileBytes = 4096;

// The fallback is kWholeFile, which recognises anything, so every file gets a form.
const FileForm& FormOf(ByteView start) {
    for (const FileForm* form : kFileForms)
        if (form->recognises(start)) return *form;
    return kWholeFile;
}

bool WholeRecognises(ByteView) { return true; }

Unwrapped WholeUnwrap(ByteView file) {
    const Codec& codec = CodecOfFile(file);
    Unwrapped out;
    out.data = codec.unpack(file, kMaxStateBytes, 0, out.form);
    // Stand-alone emulators gzip their states; RetroArch's are RZIP or bare.
    out.wrapping = codec.method == Compression::Gzip ? Wrapping::Gzip : Wrapping::RetroArch;
    return out;
}

// Packs with the codec and the form recorded at unpack (an RZIP chunk size, say), so the file
// comes back packed as it came.
void WholeRewrap(const Unwrapped& unwrapped, ByteSink& out) {
    CodecOf(unwrapped.form.method).pack(unwrapped.form, ByteView(unwrapped.data), out);
}

Bytes WholePeek(ByteView file, std::size_t n) { return CodecOfFile(file).peek(file, n); }

// A sink that fills exactly the frame buffer's bytes in the data.
class FrameBufferSink final : public ByteSink {
public:
    explicit FrameBufferSink(std::uint8_t* at) : at_(at) {}
    void write(const void* data, std::size_t n) override {
        // filled_ never exceeds kFrameBufferBytes, so the subtraction cannot wrap; a write that
        // would pass the 1 MiB is refused before any byte of it is copied.
        if (n > kFrameBufferBytes - filled_) throw StateError("the pictures hold more words than the frame buffer");
        std::copy_n(static_cast<const std::uint8_t*>(data), n, at_ + filled_);
        filled_ += n;
    }
    std::size_t filled() const { return filled_; }

private:
    std::uint8_t* at_;
    std::size_t filled_ = 0;
};

// Two pictures of the frame buffer's size, or FrameBufferError.
void CheckStateEncodable(const Image& main, const Image& statePicture) {
    CheckEncodable(main, statePicture);
    if (main.width() != kFrameBufferWidth || main.height() != kFrameBufferHeight)
        throw FrameBufferError("the pictures are " + std::to_string(main.width()) + " x " +
                               std::to_string(main.height()) + "; a savestate's frame buffer is 1024 x 512");
}

// Swaps the two bytes of each 16-bit word in place, so 12 34 becomes 34 12; an odd last byte is
// left alone.
void SwapWords(std::uint8_t* bytes, std::size_t n) {
    for (std::size_t i = 0; i + 1 < n; i += 2) std::swap(bytes[i], bytes[i + 1]);
}

}  // namespace

namespace savestate {

const FileForm kWholeFile{&WholeRecognises, &WholeUnwrap, &WholeRewrap, &WholePeek};

// Every layout a file's data is tried against, in this order.
const Layout* const kLayouts[] = {&kPcsxLayout,  &kEpsxeLayout, &kMednafenLayout,
                                  &kRetroArchLayout, &kReduxLayout, &kNoPsxLayout};

// The first layout that recognises the start wins, so the order in kLayouts decides; a layout with
// a null recognises is skipped here and is reached only through a file form that names it.
const Layout* LayoutOf(ByteView start) {
    for (const Layout* layout : kLayouts)
        if (layout->recognises && layout->recognises(start)) return layout;
    return nullptr;
}

}  // namespace savestate

Savestate::Savestate() = default;
Savestate::~Savestate() = default;

std::uint64_t Savestate::dataSize() const { return file_->data.size(); }

std::string Savestate::packing() const { return CodecOf(file_->form.method).name; }

ConstBytes Savestate::ram() const {
    if (!hasRam_) return {};
    return {file_->data.data() + ram_, kMainRamBytes};
}

// A non-whole file form is enough by itself. For anything else, the first 4096 bytes are peeked
// into the first 64 bytes of data, and those must match a layout. Any exception, from opening,
// reading or unpacking, means no.
bool IsSavestateFile(const std::string& path) {
    if (path.empty() || IsStandardStreamName(path)) return false;
    try {
        FileSource file(path);
        Bytes start(static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), kSniffFileBytes)));
        start.resize(file.read(0, start.data(), start.size()));
        const ByteView view(start);
        const FileForm& form = FormOf(view);
        if (&form != &kWholeFile) return true;
        const Bytes data = form.peek(view, kSniffBytes);
        return LayoutOf(ByteView(data)) != nullptr;
    } catch (const std::exception&) {
        return false;
    }
}

std::string PackingOfFile(const std::string& path) {
    if (path.empty() || IsStandardStreamName(path)) return {};
    try {
        FileSource file(path);
        // 64 bytes are enough to tell the codec by its magic; an unpacked file gives empty rather
        // than a name.
        Bytes start(static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), 64)));
        start.resize(file.read(0, start.data(), start.size()));
        const Codec& codec = CodecOfFile(ByteView(start));
        return codec.method == Compression::None ? std::string() : std::string(codec.name);
    } catch (const std::exception&) {
        return {};
    }
}

std::shared_ptr<Savestate> OpenSavestate(const std::uint8_t* bytes, std::size_t size) {
    const ByteView file(bytes, size);
    const FileForm& form = FormOf(file);
    std::string family;
    try {
        // The layout's name goes before any complaint, known from the data's
        // first bytes before the rest is unpacked.
        if (&form != &kWholeFile) {
            family = "DuckStation state";
        } else if (const Layout* layout = LayoutOf(ByteView(form.peek(file, kSniffBytes)))) {
            family = layout->family;
        }
        auto unwrapped = std::make_unique<Unwrapped>(form.unwrap(file));
        const ByteView data(unwrapped->data);
        // The unwrapped data may already name its layout from its file form; otherwise the layout
        // is sniffed from the data's start.
        const Layout* layout = unwrapped->layout ? unwrapped->layout : LayoutOf(data);
        if (!layout)
            throw StateError("it holds no savestate this program knows (its " +
                             std::string(CodecOf(unwrapped->form.method).name) + " data begins \"" + data.text(0, 16) +
                             "\")");
        const FrameBufferPlace place = layout->locate(data, unwrapped->wrapping);
        // ~0 stands for no RAM: data.has(~0, 2 MiB) is false for any data, so hasRam_ comes out
        // false both when the layout has no locateRam and when it returns nothing.
        const std::uint64_t ram = layout->locateRam ? layout->locateRam(data, unwrapped->wrapping).value_or(~0ull) : ~0ull;
        // The object is built with new because the constructor is private to the friends, and
        // std::make_shared could not reach it.
        std::shared_ptr<Savestate> state(new Savestate);
        state->form_ = &form;
        state->file_ = std::move(unwrapped);
        state->frameBuffer_ = place.offset;
        state->bigEndian_ = place.bigEndian;
        state->hasRam_ = data.has(ram, kMainRamBytes);
        state->ram_ = ram;
        state->format_ = place.format;
        return state;
    } catch (const StateError& e) {
        // Without a family, the message passes on as it is; otherwise it is prefixed with the
        // family, as in "PCSX state: its version word is ...".
        if (family.empty()) throw;
        throw StateError(family + ": " + e.what());
    }
}

std::shared_ptr<Savestate> ReadSavestate(const std::string& path) {
    try {
        FileSource file(path);
        // The size is checked before any byte is read, so an oversized file is never loaded.
        if (file.size() > kMaxStateBytes)
            throw StateError("it is " + ByteCount(file.size()) + " long; no savestate is larger than " +
                             std::to_string(kMaxStateBytes >> 20) + " MiB");
        Bytes bytes(static_cast<std::size_t>(file.size()));
        if (file.read(0, bytes.data(), bytes.size()) != bytes.size())
            throw StateError("the file ended before it had been read (it changed while being read)");
        // The file's bytes go once the state is taken apart: what the save
        // needs is kept in the state.
        return OpenSavestate(bytes.data(), bytes.size());
    } catch (const StateError& e) {
        // Only StateError becomes a Failure with the path; other exceptions pass through
        // unchanged.
        throw Failure(path + ": " + e.what());
    }
}

void DecodeSavestate(const Savestate& state, Image& main, Image& statePicture) {
    const std::uint8_t* words = state.file_->data.data() + state.frameBuffer_;
    Bytes swapped;
    // Big-endian words are swapped in a copy, so the kept data stays in the state's own byte order
    // for a later save.
    if (state.bigEndian_) {
        swapped.assign(words, words + kFrameBufferBytes);
        SwapWords(swapped.data(), swapped.size());
        words = swapped.data();
    }
    MemorySource source(words, kFrameBufferBytes);
    DecodeFrameBuffer(source, FrameBufferForm::Plain, kFrameBufferWidth, main, statePicture);
}

void EncodeSavestate(Savestate& state, const Image& main, const Image& statePicture, ByteSink& out) {
    CheckStateEncodable(main, statePicture);
    // The frame buffer's bytes in the kept data are the one thing a save
    // changes: they are written over with the pictures' words each time.
    std::uint8_t* words = state.file_->data.data() + state.frameBuffer_;
    FrameBufferSink sink(words);
    EncodeFrameBuffer(main, statePicture, FrameBufferForm::Plain, sink);
    // A short fill would leave old words in the frame buffer's tail, so it is refused, though the
    // words already written stay in the kept data.
    if (sink.filled() != kFrameBufferBytes) throw StateError("the pictures hold fewer words than the frame buffer");
    // The sink writes the words little-endian, and they are turned back into the state's order
    // before rewrapping.
    if (state.bigEndian_) SwapWords(words, kFrameBufferBytes);
    state.form_->rewrap(*state.file_, out);
}

void WriteSavestate(Savestate& state, const Image& main, const Image& statePicture, const std::string& path) {
    try {
        // Checked before the file is created, so a refused save leaves no trace.
        CheckStateEncodable(main, statePicture);
        ReplacementFile file(path);
        EncodeSavestate(state, main, statePicture, file);
        file.commit();
    } catch (const FrameBufferError& e) {
        throw Failure(path + ": " + e.what() + "; nothing saved");
    } catch (const StateError& e) {
        throw Failure(path + ": " + e.what() + "; nothing saved");
    }
}

}  // namespace hueloft
