#include "ui/resources/platform/FontDataCheck.h"

#include <ft2build.h>
#include FT_FREETYPE_H

bool isUsableFontData (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return false;

    // A private library instance keeps this safe on any thread.
    FT_Library library = nullptr;
    if (FT_Init_FreeType (&library) != 0)
        return false;

    bool usable = false;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) == 0)
    {
        // The engine falls back to the first character map when there is no Unicode one.
        usable = FT_Select_Charmap (face, FT_ENCODING_UNICODE) == 0 || face->num_charmaps > 0;
        FT_Done_Face (face);
    }

    FT_Done_FreeType (library);
    return usable;
}
