/* The preview library's exported functions. Texts are zero-terminated UTF-16;
 * every buffer the library hands out is one whole image file (an uncompressed
 * BMP, or a JPEG of quality 90 from 5000 pixels wide or high on) and goes back
 * through FreeProcessBuff only. The calls that use the working images must not
 * overlap; read_file, save_page, get_info and stop may run beside them. */
#ifndef TERVALON_VIMBRA_H
#define TERVALON_VIMBRA_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define VIMBRA_OK 0u
#define VIMBRA_E_UNEXPECTED 0x8000FFFFu

uint32_t FreeProcessBuff(void* buffer);
/* Always E_UNEXPECTED, with a 20-byte buffer holding 0 to 19. */
uint32_t Process(int32_t unused1, int32_t unused2, void** buffer, int32_t* size);
/* Writes page `page` (0 = first) of a file into `dest`, format by its extension. */
uint32_t save_page(const char16_t* source, int32_t page, const char16_t* dest);
uint32_t get_info(const char16_t* file, int32_t* width, int32_t* height, int32_t* page_count);
/* Applies action lines, each ended by a line feed, to a copy of the working
 * image; A / B is the full width over the preview width. Always 0: a failure
 * leaves *buffer null, an absent working image leaves both outputs alone. */
uint32_t edit_file_new(void** buffer, int32_t* size, const char16_t* actions, int32_t a, int32_t b,
                       const char16_t* temp_folder, const char16_t* source);
/* The same on the image file in `image` (*size bytes); E_UNEXPECTED on any error. */
uint32_t edit_file(const void* image, void** buffer, int32_t* size, const char16_t* actions, int32_t a, int32_t b,
                   const char16_t* temp_folder);
/* Loads the image file (*size bytes) as the working image at exactly width x
 * height; hands the result back as a BMP. A failure gives a null buffer and size 0. */
uint32_t resize_and_set_bmp(const void* image, void** buffer, int32_t* size, int32_t width, int32_t height);
uint32_t read_file(const char16_t* file, int32_t page, void** buffer, int32_t* size);
/* One action line on the stylize thumbnail; the result is always a BMP. */
uint32_t edit_file_stylize(void** buffer, int32_t* size, const char16_t* action);
uint32_t set_bmp_stylize(void);
/* Ends a full-size edit (A = B = 1) after its current line. */
uint32_t stop(void);
uint32_t set_bmp(const void* image, int32_t size);
void create_bmp(void);
void set_bmp_size(int32_t width, int32_t height);
void get_bmp_size(int32_t* width, int32_t* height);
void free_bmp(void);

#ifdef __cplusplus
}
#endif

#endif
