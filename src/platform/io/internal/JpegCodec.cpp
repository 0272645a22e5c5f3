#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "platform/io/internal/PixelCodecs.h"

namespace ox::pixelcodec {

namespace {

// libjpeg's default error exit ends the process; ours keeps the reason and jumps back to the
// caller. The manager lives in the caller's frame before its setjmp and changes only through
// pointers, which the jump does not undo.
struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
    void (*emitDefault)(j_common_ptr, int){nullptr};
    char reason[JMSG_LENGTH_MAX + 64]{};
};

[[noreturn]] void jumpOnError(j_common_ptr info) {
    auto *errors = reinterpret_cast<ErrorManager *>(info->err);
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    std::snprintf(errors->reason, sizeof(errors->reason), "JPEG: %s", message);
    std::longjmp(errors->jump, 1);
}

// Data that ends early (the file, or a scan's data at a marker) is only a warning to libjpeg,
// which then decodes every missing row as grey: a header of a large image followed by a few
// bytes would cost the whole image's time and memory. When the end comes before half of the
// first scan's rows, the decode fails there.
void emitMessage(j_common_ptr info, int level) {
    auto *errors = reinterpret_cast<ErrorManager *>(info->err);
    const int code = info->err->msg_code;
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) && info->is_decompressor) {
        const auto *decoder = reinterpret_cast<j_decompress_ptr>(info);
        if (decoder->input_scan_number <= 1 && uint64_t{decoder->input_iMCU_row} * 2 < decoder->total_iMCU_rows) {
            std::snprintf(errors->reason, sizeof(errors->reason),
                          "the JPEG data ends after %u of its %u rows of blocks", decoder->input_iMCU_row,
                          decoder->total_iMCU_rows);
            std::longjmp(errors->jump, 1);
        }
    }
    errors->emitDefault(info, level);
}

// The error manager for a codec: libjpeg's defaults, but a fatal error jumps to errors.jump.
// The setjmp itself has to stay in the function that owns the codec.
jpeg_error_mgr *jumpingErrors(ErrorManager &errors) {
    jpeg_error_mgr *manager = jpeg_std_error(&errors.base);
    manager->error_exit = jumpOnError;
    errors.emitDefault = manager->emit_message;
    manager->emit_message = emitMessage;
    return manager;
}

} // namespace

Failure decodeJpeg(const unsigned char *data, uint32_t length, Pixels &out) {
    if (data == nullptr || length == 0) {
        return "no JPEG data";
    }
    jpeg_decompress_struct decoder{};
    ErrorManager errors{};
    decoder.err = jumpingErrors(errors);
    unsigned char *volatile pixels = nullptr;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&decoder);
        std::free(pixels);
        return errors.reason[0] != '\0' ? Failure(errors.reason) : Failure("the JPEG data is broken");
    }
    jpeg_create_decompress(&decoder);
    jpeg_mem_src(&decoder, data, length);
    jpeg_read_header(&decoder, TRUE);
    if (Failure past = pastImageLimits("JPEG", decoder.image_width, decoder.image_height); !past.empty()) {
        jpeg_destroy_decompress(&decoder);
        return past;
    }
    const bool grey = decoder.jpeg_color_space == JCS_GRAYSCALE;
    decoder.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&decoder);

    uint32_t size = 0;
    const auto components = static_cast<uint32_t>(decoder.output_components);
    if (components != (grey ? 1u : 3u) ||
        !blockSize(decoder.output_width, decoder.output_height, components, size)) {
        jpeg_destroy_decompress(&decoder);
        return "the JPEG image has a layout this decoder does not take";
    }
    pixels = static_cast<unsigned char *>(std::malloc(size));
    if (pixels == nullptr) {
        jpeg_destroy_decompress(&decoder);
        return "no memory for the JPEG image";
    }
    const size_t stride = static_cast<size_t>(decoder.output_width) * components;
    while (decoder.output_scanline < decoder.output_height) {
        JSAMPROW row = pixels + decoder.output_scanline * stride;
        // Memory input never suspends, so a short read means the decoder gave up.
        if (jpeg_read_scanlines(&decoder, &row, 1) != 1) {
            jpeg_destroy_decompress(&decoder);
            std::free(pixels);
            return "the JPEG decoder stopped early";
        }
    }
    out.data = pixels;
    out.length = size;
    out.width = static_cast<int32_t>(decoder.output_width);
    out.height = static_cast<int32_t>(decoder.output_height);
    out.layout = grey ? Layout::L8 : Layout::RGB8;
    jpeg_destroy_decompress(&decoder);
    return {};
}

bool writeJpeg(FILE *file, const unsigned char *pixels, int32_t width, int32_t height, int channels) {
    if (width <= 0 || height <= 0 || (channels != 3 && channels != 4)) {
        return false;
    }
    jpeg_compress_struct encoder{};
    ErrorManager errors{};
    encoder.err = jumpingErrors(errors);
    unsigned char *volatile rgb = nullptr;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_compress(&encoder);
        std::free(rgb);
        return false;
    }
    jpeg_create_compress(&encoder);
    jpeg_stdio_dest(&encoder, file);
    encoder.image_width = static_cast<JDIMENSION>(width);
    encoder.image_height = static_cast<JDIMENSION>(height);
    encoder.input_components = 3;
    encoder.in_color_space = JCS_RGB;
    jpeg_set_defaults(&encoder);
    jpeg_set_quality(&encoder, 90, TRUE);

    const unsigned char *source = pixels;
    if (channels == 4) {
        const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
        rgb = static_cast<unsigned char *>(std::malloc(count * 3));
        if (rgb == nullptr) {
            jpeg_destroy_compress(&encoder);
            return false;
        }
        for (size_t i = 0; i < count; ++i) {
            std::memcpy(rgb + i * 3, pixels + i * 4, 3);
        }
        source = rgb;
    }
    jpeg_start_compress(&encoder, TRUE);
    const size_t stride = static_cast<size_t>(width) * 3;
    while (encoder.next_scanline < encoder.image_height) {
        auto row = const_cast<JSAMPROW>(source + encoder.next_scanline * stride);
        jpeg_write_scanlines(&encoder, &row, 1);
    }
    jpeg_finish_compress(&encoder);
    jpeg_destroy_compress(&encoder);
    std::free(rgb);
    return true;
}

} // namespace ox::pixelcodec
