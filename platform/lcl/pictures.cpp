/*
 * Makes the compiled-in pictures reachable in two ways. RegisterPictureResources scans one
 * resource folder and maps each file name to its bytes. PictureBytes and PictureByName look a name
 * up in that table and throw EResNotFound when it is absent. The layout-picture getters load fixed
 * resource paths directly, without the table. A picture is decoded from BMP bytes on every
 * request, so each caller gets a fresh QImage.
 */
#include "platform/lcl/pictures.h"

#include <QDir>
#include <QResource>

#include <map>

// The resource data lives in a static library; this pulls it in and registers it.
static void InitPictureResources()
{
    // Must run before any resource path is read, or the paths below resolve to nothing; both
    // registration and each layout-picture load call it.
    Q_INIT_RESOURCE(qm_pictures);
}

namespace {

// Where tools/artgen's files sit inside the compiled-in resources.
const QString kNamedFolder = QStringLiteral(":/quellmark/pictures");
const QString kPhotoButton = QStringLiteral(":/quellmark/layout/photo.bmp");
const QString kWindowIcon = QStringLiteral(":/quellmark/layout/icon.bmp");
const QString kRecButton = QStringLiteral(":/quellmark/layout/rec.bmp");
const QString kChooseTile = QStringLiteral(":/quellmark/layout/choose.bmp");
const QString kDeleteTile = QStringLiteral(":/quellmark/layout/delete.bmp");
const QString kDeletePhotoTile = QStringLiteral(":/quellmark/layout/deletephoto.bmp");

// Exact name -> BMP file bytes. The bytes point straight into the program's
// read-only resource data (stored uncompressed), so nothing is copied.
std::map<std::string, QByteArray>& NameTable()
{
    static std::map<std::string, QByteArray> table;
    return table;
}

QByteArray ResourceBytes(const QString& path)
{
    QResource resource(path);
    // A missing path yields an empty byte array rather than an error.
    if (!resource.isValid())
        return {};
    return resource.uncompressedData();
}

}  // namespace

EResNotFound::EResNotFound(const std::string& name)
    : std::runtime_error("Resource \"" + name + "\" not found"), name_(name)
{
}

void RegisterPictureResources()
{
    InitPictureResources();
    auto& table = NameTable();
    // Clearing first means a second registration rebuilds the table instead of keeping stale
    // entries.
    table.clear();
    const QDir folder(kNamedFolder);
    // Only files are listed, sorted by name, and each whole file name becomes the lookup key, so
    // it must match exactly the name callers ask for.
    const QStringList names = folder.entryList(QDir::Files, QDir::Name);
    for (const QString& name : names)
        table.emplace(name.toStdString(), ResourceBytes(folder.filePath(name)));
}

QByteArray PictureBytes(const std::string& name)
{
    const auto& table = NameTable();
    const auto it = table.find(name);
    if (it == table.end())
        throw EResNotFound(name);
    return it->second;
}

QImage PictureByName(const std::string& name)
{
    // Bytes that are not a valid BMP decode to a null QImage, with no exception.
    return QImage::fromData(PictureBytes(name), "BMP");
}

namespace {

QImage LayoutPicture(const QString& path)
{
    InitPictureResources();
    // An absent layout path gives empty bytes and so a null image.
    return QImage::fromData(ResourceBytes(path), "BMP");
}

}  // namespace

QImage PhotoButtonPicture() { return LayoutPicture(kPhotoButton); }
QImage WindowIconPicture() { return LayoutPicture(kWindowIcon); }
QImage RecButtonPicture() { return LayoutPicture(kRecButton); }
QImage ChooseTilePicture() { return LayoutPicture(kChooseTile); }
QImage DeleteTilePicture() { return LayoutPicture(kDeleteTile); }
QImage DeletePhotoTilePicture() { return LayoutPicture(kDeletePhotoTile); }
