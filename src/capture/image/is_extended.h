#pragma once
// Photographs around the image buffer: EXIF (thumbnail, pixel size, GPS position),
// framed thumbnails, the image conversion that runs when images are attached or
// exported, and the value lists of the document-property XML.
#include "capture/image/is_image.h"
#include "core/k_result.h"

#include <memory>
#include <string>
#include <vector>

class CSettingsMgr;

// EXIF data of an image file or of image bytes.
class ExifReader {
public:
    ExifReader();
    ~ExifReader();
    ExifReader(const ExifReader&) = delete;
    ExifReader& operator=(const ExifReader&) = delete;
    // False when the bytes hold no EXIF data.
    bool Load(const uint8_t* data, size_t size);
    bool IsLoaded() const;
    // The embedded thumbnail (JPEG bytes); empty when there is none.
    std::vector<uint8_t> Thumbnail() const;

    static constexpr int kAnyDirectory = -1;
    static constexpr int kGpsDirectory = 16;
    // A tag's value as text: rationals "n/d" joined by ",", numbers in decimal, texts as
    // they stand; empty when absent.
    std::wstring GetString(uint32_t tag, int directory) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

class kISImageExtended : public CISImageEx {
public:
    uint32_t m_extra = 0;

    static std::wstring GetExifString(const ExifReader& reader, uint32_t tag, int directory)
    {
        return reader.GetString(tag, directory);
    }
    // This image becomes the 100 x 100 framed thumbnail of the file; pixelSize (two
    // values) receives the EXIF pixel dimensions. 0, or 5 on failure.
    uint32_t LoadThumbnail(const std::wstring& path, int32_t* pixelSize = nullptr);
    // "N 47° 36.123": reference, whole degrees, minutes with the degrees' fraction.
    static std::wstring FormatGpsCoordinate(const ExifReader& reader, uint32_t refTag, uint32_t valueTag);
    // Fills the texts the EXIF data of the bytes has. 0, or 3 for bytes that cannot be read.
    static uint32_t ReadExifLocation(const uint8_t* bytes, size_t length, std::wstring& latitude,
                                     std::wstring& longitude, std::wstring& altitude, std::wstring& timeStamp,
                                     std::wstring& direction);
};

// Image-conversion options of a settings section "<prefix>_<formset file name>".
class kImageConversionSettings {
public:
    int m_sizeMode = 0;
    int m_resolutionPixels = 0;
    int m_resolutionDpi = 0;
    int m_quality = 0;
    int m_colorBits = 0;
    int m_formatCode = 0;
    std::wstring m_formatExtension;

    static constexpr const wchar_t* kSizeModeLabels[5] = {L"no", L"low", L"med", L"hig", L"oth"};

    void LoadSettings(CSettingsMgr& settings, const std::wstring& prefix, const std::wstring& suffix,
                      const std::wstring& defaultExtension, int defaultSize, int defaultDepth);
};

// Reads the source, fits it into the settings' size and writes it to a new temporary
// file in the data folder, whose path goes to outputPath.
kResult ResampleImage(const std::wstring& sourcePath, std::wstring& outputPath,
                      const kImageConversionSettings& settings);
// The lifetime stamped into the converted files' names; the application sets its own.
void SetResampleTempLifetime(int64_t seconds);
int64_t ResampleTempLifetime();

// The values of the list `name` in a document-property XML text.
void GetDocPropValueList(const std::wstring& docPropXml, const std::wstring& name, std::vector<std::wstring>& values);
