#pragma once

#include <cstddef>
#include <cstdint>

// Header tests and field readers of compressed-texture files. Every test takes the length of
// the bytes it may read: these files arrive through hot update and are not trusted.

namespace ox {

// Chunked mipmap container "CMIP": chunk count, a table of chunk lengths, then the chunks.
bool isCompressedMipmap(const unsigned char *data, size_t dataLength);

// ASTC file header (16 bytes).
bool isValidAstcHeader(const unsigned char *header, size_t length);
// Readers of a header that passed isValidAstcHeader.
uint32_t astcImageWidth(const unsigned char *header);
uint32_t astcImageHeight(const unsigned char *header);

} // namespace ox

// malloc copy of chunk `index` of a chunked mipmap container, with its length in *chunkLength;
// null (and 0) when the index is not below the chunk count or the table or the chunk runs past
// dataLength. The caller frees it.
unsigned char *getChunk(const unsigned char *data, size_t dataLength, uint32_t index, uint32_t *chunkLength);

// PKM headers (16 bytes) of ETC1 ("10", format 0) and ETC2 ("20", format 1 or 3) data.
// Width and height readers return the image size, not the padded one.
bool etc1_pkm_is_valid(const unsigned char *header, size_t length);
uint32_t etc1_pkm_get_width(const unsigned char *header);
uint32_t etc1_pkm_get_height(const unsigned char *header);
bool etc2_pkm_is_valid(const unsigned char *header, size_t length);
uint32_t etc2_pkm_get_width(const unsigned char *header);
uint32_t etc2_pkm_get_height(const unsigned char *header);
uint32_t etc2_pkm_get_format(const unsigned char *header);
