/*
 * Reads JPEG sizes, decodes JPEG data to RGB and encodes RGB pictures through libjpeg. Decode and
 * Encode own the C++ objects and throw EJpegError; the inner functions run the library and report
 * by return value and error text. Fatal library errors come back to those frames by longjmp, so
 * every setjmp stands before the first library call that can fail. Each path through them destroys
 * the libjpeg object before returning.
 */
#include "platform/JpegCodec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "platform/DebugLog.h"

namespace jpegcodec {

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return.
// It jumps back to the frame that called the library, and that frame throws:
// no C++ exception has to cross libjpeg's C (and assembly) frames.
struct JpegErrorManager {
    // This must stay the first member: the callbacks get a pointer to it and cast that back to the
    // whole struct.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// The error texts are built out of line, so that no string lives in a frame that
// longjmp returns to.
[[gnu::noinline]] bool Failed(const JpegErrorManager& err, std::string& error) {
    error = std::string("JPEG error: ") + err.message;
    return false;
}

[[gnu::noinline]] bool Refused(std::string& error, const char* text) {
    error = text;
    return false;
}

[[gnu::noinline]] bool TooLarge(std::string& error, int64_t w, int64_t h) {
    error = "JPEG picture too large: " + std::to_string(w) + " x " + std::to_string(h);
    return false;
}

// The text is formatted before the jump, while the library state it describes is still intact. The
// value 1 makes setjmp return nonzero, which leads into the cleanup branch.
void JpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Replaces the library's default of printing to stderr.
void JpegOutputMessage(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    DebugLog(std::string("JPEG: ") + text);
}

// A corrupt stream can hold thousands of tiny progressive scans that each
// walk the whole picture; no real file needs this many.
constexpr int kMaxScans = 1000;

// The library calls this repeatedly while it works, which gives a chance to stop in the middle of
// a decode. Scan 1001 ends it. The message is written here because error_exit, which normally
// fills it, is bypassed.
void JpegProgress(j_common_ptr cinfo) {
    if (cinfo->is_decompressor) {
        auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
        if (d->input_scan_number > kMaxScans) {
            auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
            std::snprintf(err->message, sizeof err->message, "more than %d scans", kMaxScans);
            std::longjmp(err->jump, 1);
        }
    }
}

// Runs before the create call, since creation itself can fail and already needs error_exit. The
// empty message keeps the text terminated before any error has been formatted.
void InstallErrorManager(j_common_ptr cinfo, JpegErrorManager& err) {
    cinfo->err = jpeg_std_error(&err.pub);
    err.pub.error_exit = JpegErrorExit;
    err.pub.output_message = JpegOutputMessage;
    err.message[0] = '\0';
}

// Multiplies two values on a 0 to 255 scale and rounds to nearest: 90 and 90 give 8227 / 255 = 32,
// where plain truncation would give 31.
uint8_t JpegClampMul(unsigned a, unsigned b) {
    return static_cast<uint8_t>((a * b + 127) / 255);
}

} // namespace

bool ReadSize(const uint8_t* data, size_t size, int& width, int& height) {
    // Zeroed so that the destroy call finds no memory manager to release if creation fails.
    jpeg_decompress_struct cinfo{};
    JpegErrorManager err;
    InstallErrorManager(reinterpret_cast<j_common_ptr>(&cinfo), err);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    // Only the header is parsed, so no pixels are decoded. width and height stay untouched when
    // this fails.
    jpeg_read_header(&cinfo, TRUE);
    width = static_cast<int>(cinfo.image_width);
    height = static_cast<int>(cinfo.image_height);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

namespace {

// Only trivially destructible locals live here: a long jump back into this
// frame must not skip destructors. Fills image and answers true, or sets error.
bool JpegDecodeInto(const uint8_t* data, size_t size, int64_t maxPixels, TRgbImage& image,
                    std::vector<uint8_t>& row, std::string& error) {
    jpeg_decompress_struct cinfo{};
    JpegErrorManager err;
    jpeg_progress_mgr progress{};
    InstallErrorManager(reinterpret_cast<j_common_ptr>(&cinfo), err);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return Failed(err, error);
    }
    jpeg_create_decompress(&cinfo);
    // The monitor and the memory limit are set after creation, because creation clears the struct
    // and makes the memory manager that holds the limit.
    progress.progress_monitor = JpegProgress;
    cinfo.progress = &progress;
    cinfo.mem->max_memory_to_use = 512L * 1024 * 1024;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    int64_t w = cinfo.image_width, h = cinfo.image_height;
    // Checked before decompression starts and before the picture is allocated. The product is
    // taken in 64 bits, as 65535 x 65535 does not fit in 32 signed bits.
    if (w < 1 || h < 1 || w * h > maxPixels) {
        jpeg_destroy_decompress(&cinfo);
        return TooLarge(error, w, h);
    }
    // libjpeg turns YCCK into CMYK but not CMYK into RGB, so the last step is done by hand below.
    bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    int components = cinfo.output_components;
    // The row buffer and the loops below count on exactly 4 or 3 bytes a pixel.
    if ((cmyk && components != 4) || (!cmyk && components != 3)) {
        jpeg_destroy_decompress(&cinfo);
        return Refused(error, "JPEG colour space not supported");
    }
    image.Width = static_cast<int>(cinfo.output_width);
    image.Height = static_cast<int>(cinfo.output_height);
    image.Rgb.assign(static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height) * 3, 0);
    row.resize(static_cast<size_t>(image.Width) * static_cast<size_t>(components));
    // Adobe writes CMYK inverted; others store it plain.
    bool inverted = cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < cinfo.output_height) {
        size_t y = cinfo.output_scanline;
        JSAMPROW rows[1] = {row.data()};
        // If no row arrives the loop ends early, and jpeg_finish_decompress then raises an error
        // for the missing rows.
        if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) break;
        uint8_t* dst = image.Rgb.data() + y * static_cast<size_t>(image.Width) * 3;
        if (!cmyk) {
            std::copy(row.begin(), row.end(), dst);
            continue;
        }
        for (int x = 0; x < image.Width; ++x) {
            const uint8_t* p = row.data() + static_cast<size_t>(x) * 4;
            unsigned c = p[0], m = p[1], ye = p[2], k = p[3];
            // From here on 255 means no ink, so each channel is its ink value scaled by black.
            // Plain c = 0 and k = 127 become 255 and 128, which gives red 128.
            if (!inverted) c = 255 - c, m = 255 - m, ye = 255 - ye, k = 255 - k;
            dst[x * 3] = JpegClampMul(c, k);
            dst[x * 3 + 1] = JpegClampMul(m, k);
            dst[x * 3 + 2] = JpegClampMul(ye, k);
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool JpegEncodeInto(const TRgbImage& image, int quality, unsigned char*& buffer, unsigned long& length,
                    std::string& error) {
    jpeg_compress_struct cinfo{};
    JpegErrorManager err;
    InstallErrorManager(reinterpret_cast<j_common_ptr>(&cinfo), err);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return Failed(err, error);
    }
    jpeg_create_compress(&cinfo);
    // The library allocates the buffer with malloc and stores the final address and length when
    // compression finishes, which is why both are references to the caller's variables.
    jpeg_mem_dest(&cinfo, &buffer, &length);
    cinfo.image_width = static_cast<JDIMENSION>(image.Width);
    cinfo.image_height = static_cast<JDIMENSION>(image.Height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first, and the quality is applied on
    // top of them.
    jpeg_set_defaults(&cinfo);
    // Quality is clamped to 1 through 100; TRUE keeps the quantisation tables within baseline
    // limits.
    jpeg_set_quality(&cinfo, quality < 1 ? 1 : quality > 100 ? 100 : quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // The library's row type is not const, though compression only reads the rows.
        JSAMPROW rows[1] = {const_cast<uint8_t*>(image.Rgb.data()) +
                            static_cast<size_t>(cinfo.next_scanline) * static_cast<size_t>(image.Width) * 3};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

TRgbImage Decode(const uint8_t* data, size_t size, int64_t maxPixels) {
    if (data == nullptr || size < 4) throw EJpegError("not a JPEG file");
    // These live here, outside the frame that longjmp returns to, so their destructors run
    // normally when the error is thrown.
    TRgbImage image;
    std::vector<uint8_t> row;
    std::string error;
    if (!JpegDecodeInto(data, size, maxPixels, image, row, error)) throw EJpegError(error);
    return image;
}

std::string Encode(const TRgbImage& image, int quality) {
    // The exact size match keeps the encoder's row pointers inside Rgb.
    if (image.Width < 1 || image.Height < 1 || image.Width > JPEG_MAX_DIMENSION ||
        image.Height > JPEG_MAX_DIMENSION ||
        image.Rgb.size() != static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height) * 3)
        throw EJpegError("JPEG: bad picture to encode");
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    std::string error;
    bool ok = JpegEncodeInto(image, quality, buffer, length, error);
    // The bytes are copied out before the C buffer is released; it came from malloc, so std::free
    // is its counterpart.
    std::string out =
        ok && buffer ? std::string(reinterpret_cast<const char*>(buffer), length) : std::string();
    std::free(buffer);
    if (!ok) throw EJpegError(error);
    return out;
}

} // namespace jpegcodec
