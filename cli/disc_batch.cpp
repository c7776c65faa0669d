#include <ostream>

#include <CLI/CLI.hpp>

#include "batch_commands.h"
#include "disc_file.h"
#include "disc_image.h"
#include "iso9660.h"

namespace hueloft::cli {

int RunDiscLs(const Arguments& args, Console& console) {
    CLI::App app{"", "disc-ls"};
    std::string image;
    app.add_option("IMAGE", image, "the disc image")->required();
    ParseArguments(app, args);
    try {
        const auto disc = DiscImage::Open(image);
        for (const DiscFileEntry& entry : ListDiscFiles(*disc))
            console.out << entry.path << ": sector " << entry.firstSector << ", "
                        << DiscFileSource(*disc, entry).size() << " bytes, " << LayoutOf(entry.form).name << "\n";
    } catch (const std::exception& e) {
        console.err << "hueloft: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace hueloft::cli
