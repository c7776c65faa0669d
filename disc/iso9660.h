#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disc_image.h"
#include "sector.h"

namespace hueloft {

// A file of the disc's ISO 9660 file system: its path without version
// (";1"), as "DATA/FONT.TIM", its first sector, its size as the directory
// gives it, and the form of its first sector.
struct DiscFileEntry {
    std::string path;
    std::uint32_t firstSector = 0;
    std::uint32_t size = 0;
    SectorForm form = SectorForm::Plain;
};

// Every file of the disc, directory by directory in disc order. Reads only
// the sectors of directories and each file's first sector. Throws Failure
// with one line naming the image: no "CD001" at sector 16, a record that
// points outside the image or is cut, a directory that loops back or is
// larger than 16 MiB, more than 65536 entries.
std::vector<DiscFileEntry> ListDiscFiles(DiscImage& disc);

// Reads the user data of `count` sectors as the console does (2048 bytes
// a Form 1 or Mode 1 sector) into `out`; throws Failure as readSectors.
void ReadUserData(DiscImage& disc, std::uint32_t lba, std::uint32_t count, std::uint8_t* out);

}  // namespace hueloft
