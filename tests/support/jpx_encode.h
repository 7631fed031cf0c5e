// JPEG 2000 codestreams made with OpenJPEG's encoder, as other programs write them, for the
// tests and the benchmarks: images too large to keep as fixtures, in the tilings they need.
#pragma once

#include <openjpeg.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace jpxtest {

struct Encoding {
    uint32_t tile;    // tiles of tile x tile
    int levels;       // wavelet decomposition levels
    float rate = 0;   // compression ratio of the one layer; 0: lossless
};

namespace detail {

struct Sink {
    std::string bytes;
    size_t pos = 0;
};

inline OPJ_SIZE_T write(void* buffer, OPJ_SIZE_T n, void* user) {
    auto* s = static_cast<Sink*>(user);
    if (s->bytes.size() < s->pos + n) s->bytes.resize(s->pos + n);
    std::memcpy(&s->bytes[s->pos], buffer, n);
    s->pos += n;
    return n;
}

inline OPJ_OFF_T skip(OPJ_OFF_T n, void* user) {
    auto* s = static_cast<Sink*>(user);
    s->pos += static_cast<size_t>(n);
    if (s->bytes.size() < s->pos) s->bytes.resize(s->pos);
    return n;
}

inline OPJ_BOOL seek(OPJ_OFF_T n, void* user) {
    static_cast<Sink*>(user)->pos = static_cast<size_t>(n);
    return OPJ_TRUE;
}

}  // namespace detail

// A codestream of width x height 8-bit samples in `channels` components (1 grey, 3 RGB), the
// samples given component after component, row by row. Empty when the encoder fails.
inline std::string encode(const std::vector<unsigned char>& samples, uint32_t width, uint32_t height, int channels,
                          const Encoding& how) {
    std::vector<opj_image_cmptparm_t> parts(static_cast<size_t>(channels));
    for (opj_image_cmptparm_t& p : parts) {
        std::memset(&p, 0, sizeof p);
        p.dx = p.dy = 1;
        p.w = width;
        p.h = height;
        p.prec = 8;
    }
    opj_image_t* image = opj_image_create(static_cast<OPJ_UINT32>(channels), parts.data(),
                                          channels == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY);
    if (!image) return "";
    image->x1 = width;
    image->y1 = height;
    const size_t plane = static_cast<size_t>(width) * height;
    for (int c = 0; c < channels; ++c)
        for (size_t i = 0; i < plane; ++i) image->comps[c].data[i] = samples[static_cast<size_t>(c) * plane + i];
    opj_cparameters_t params;
    opj_set_default_encoder_parameters(&params);
    params.tcp_numlayers = 1;
    params.tcp_rates[0] = how.rate;
    params.cp_disto_alloc = 1;
    params.irreversible = how.rate > 0;
    params.tile_size_on = OPJ_TRUE;
    params.cp_tdx = params.cp_tdy = static_cast<int>(how.tile);
    params.numresolution = how.levels + 1;
    params.tcp_mct = channels == 3 ? 1 : 0;
    detail::Sink sink;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
    opj_stream_t* stream = opj_stream_create(1 << 16, OPJ_FALSE);
    opj_stream_set_write_function(stream, detail::write);
    opj_stream_set_skip_function(stream, detail::skip);
    opj_stream_set_seek_function(stream, detail::seek);
    opj_stream_set_user_data(stream, &sink, nullptr);
    const bool ok = opj_setup_encoder(codec, &params, image) && opj_start_compress(codec, image, stream) &&
                    opj_encode(codec, stream) && opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    return ok ? sink.bytes : "";
}

// Samples of a scanned-looking page: gradients, blocks of another tone and a little grain,
// component after component.
inline std::vector<unsigned char> page(uint32_t width, uint32_t height, int channels) {
    std::vector<unsigned char> out(static_cast<size_t>(width) * height * static_cast<size_t>(channels));
    uint32_t seed = 1;
    size_t i = 0;
    for (int c = 0; c < channels; ++c)
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                seed = seed * 1103515245u + 12345u;
                const uint32_t tone = (x * 255 / width + (y * 255 / height) * static_cast<uint32_t>(c + 1)) /
                                      static_cast<uint32_t>(c + 2);
                const uint32_t block = ((x / 97) ^ (y / 61)) & 1 ? 40 : 0;
                out[i++] = static_cast<unsigned char>((tone + block + (seed >> 29)) & 0xFF);
            }
    return out;
}

}  // namespace jpxtest
