// Packs PNG images into the two multi-size icon containers that packaging needs. Both formats
// can hold PNG data unchanged, so the images are copied in as they are.
//
// Usage: icon-pack icns OUTPUT.icns TYPE=IMAGE.png...   (TYPE such as ic07, ic08, ic09)
//        icon-pack ico OUTPUT.ico IMAGE.png...          (each at most 256 pixels square)

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support.h"

namespace {

using vellomar::tools::fail;

constexpr std::string_view tool = "icon-pack";

struct PngSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

std::uint32_t read_be32(std::string_view bytes, std::size_t at) {
    return (std::uint32_t{static_cast<unsigned char>(bytes[at])} << 24) |
           (std::uint32_t{static_cast<unsigned char>(bytes[at + 1])} << 16) |
           (std::uint32_t{static_cast<unsigned char>(bytes[at + 2])} << 8) |
           std::uint32_t{static_cast<unsigned char>(bytes[at + 3])};
}

// The dimensions from a PNG's header chunk, which the format requires to come first.
std::optional<PngSize> png_size(std::string_view png) {
    constexpr std::string_view signature = "\x89PNG\r\n\x1a\n";
    if (png.size() < 33 || png.substr(0, 8) != signature || read_be32(png, 8) != 13 ||
        png.substr(12, 4) != "IHDR") {
        return std::nullopt;
    }
    return PngSize{read_be32(png, 16), read_be32(png, 20)};
}

void append_be32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((value >> shift) & 0xff);
    }
}

void append_le16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>((value >> 8) & 0xff);
}

void append_le32(std::string& out, std::uint32_t value) {
    append_le16(out, value & 0xffff);
    append_le16(out, value >> 16);
}

struct IcnsType {
    std::string_view name;
    std::uint32_t pixels;
};

// The PNG-capable entry types and the square size each must hold.
constexpr IcnsType icns_types[] = {
    {"ic07", 128}, {"ic08", 256}, {"ic09", 512}, {"ic10", 1024},
    {"ic11", 32},  {"ic12", 64},  {"ic13", 256}, {"ic14", 512},
};

struct Image {
    std::string path;
    std::string data;
    PngSize size;
};

std::optional<Image> load_png(const std::string& path, std::string& error) {
    auto data = vellomar::tools::read_file(path);
    if (!data) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    const auto size = png_size(*data);
    if (!size) {
        error = path + " is not a PNG image";
        return std::nullopt;
    }
    return Image{path, std::move(*data), *size};
}

int pack_icns(const std::string& output, int count, char** arguments) {
    std::string entries;
    for (int i = 0; i < count; ++i) {
        const std::string_view argument = arguments[i];
        const std::size_t equals = argument.find('=');
        const std::string_view type = argument.substr(0, equals);
        const IcnsType* known = nullptr;
        for (const IcnsType& candidate : icns_types) {
            if (candidate.name == type) {
                known = &candidate;
            }
        }
        if (equals == std::string_view::npos || known == nullptr) {
            return fail(tool, "expected TYPE=IMAGE.png with a PNG icns type, got \"" +
                                  std::string(argument) + "\"");
        }
        std::string error;
        const auto image = load_png(std::string(argument.substr(equals + 1)), error);
        if (!image) {
            return fail(tool, error);
        }
        if (image->size.width != known->pixels || image->size.height != known->pixels) {
            return fail(tool, image->path + " must be " + std::to_string(known->pixels) +
                                  " pixels square for " + std::string(type));
        }
        entries.append(type);
        append_be32(entries, static_cast<std::uint32_t>(8 + image->data.size()));
        entries += image->data;
    }
    std::string file = "icns";
    append_be32(file, static_cast<std::uint32_t>(8 + entries.size()));
    file += entries;
    if (!vellomar::tools::write_file_atomically(output, file)) {
        return fail(tool, "cannot write " + output);
    }
    return 0;
}

int pack_ico(const std::string& output, int count, char** arguments) {
    std::vector<Image> images;
    for (int i = 0; i < count; ++i) {
        std::string error;
        auto image = load_png(arguments[i], error);
        if (!image) {
            return fail(tool, error);
        }
        if (image->size.width == 0 || image->size.width > 256 || image->size.height == 0 ||
            image->size.height > 256) {
            return fail(tool, image->path + " is larger than 256 pixels, the most an icon holds");
        }
        images.push_back(std::move(*image));
    }
    constexpr std::uint32_t header_size = 6;
    constexpr std::uint32_t entry_size = 16;
    std::string file;
    append_le16(file, 0);  // reserved
    append_le16(file, 1);  // resource type: icon
    append_le16(file, static_cast<std::uint32_t>(images.size()));
    auto offset = static_cast<std::uint32_t>(header_size + entry_size * images.size());
    for (const Image& image : images) {
        // A dimension of 256 is written as 0.
        file += static_cast<char>(image.size.width & 0xff);
        file += static_cast<char>(image.size.height & 0xff);
        file += '\0';           // no palette
        file += '\0';           // reserved
        append_le16(file, 1);   // colour planes
        append_le16(file, 32);  // bits per pixel
        append_le32(file, static_cast<std::uint32_t>(image.data.size()));
        append_le32(file, offset);
        offset += static_cast<std::uint32_t>(image.data.size());
    }
    for (const Image& image : images) {
        file += image.data;
    }
    if (!vellomar::tools::write_file_atomically(output, file)) {
        return fail(tool, "cannot write " + output);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        return fail(tool,
                    "usage: icon-pack icns OUTPUT TYPE=IMAGE.png... | icon-pack ico OUTPUT "
                    "IMAGE.png...");
    }
    const std::string_view format = argv[1];
    if (format == "icns") {
        return pack_icns(argv[2], argc - 3, argv + 3);
    }
    if (format == "ico") {
        return pack_ico(argv[2], argc - 3, argv + 3);
    }
    return fail(tool, "unknown format \"" + std::string(format) + "\"; expected icns or ico");
}
