#pragma once

#include <QString>
#include <QTemporaryDir>

namespace TestSupport {

// A small disk of the test's own: an ext4 file system in an image file, mounted
// through a loop device, that a test fills to the free space it wants. Needs
// root, a loop device and mkfs.ext4 (e2fsprogs); without them unavailable() says
// why, for QSKIP. Unmounted and deleted with the object, whatever the test did.
class SmallDisk {
public:
    explicit SmallDisk(qint64 sizeBytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Why the disk cannot be had here; empty when it is mounted.
    QString unavailable() const { return m_unavailable; }
    // The mounted file system's top folder.
    QString path() const { return m_mountPoint; }
    qint64 freeBytes() const;

    // Takes space with a filler file until about `bytes` stay free (the filler
    // only grows the disk's use: with less free already, nothing changes).
    void leaveFree(qint64 bytes);
    // Deletes the filler: the space comes back.
    void removeFiller();

private:
    QString fillerPath() const;

    QTemporaryDir m_dir; // holds the image and the mount point, off the small disk
    QString m_image;
    QString m_mountPoint;
    QString m_unavailable;
    bool m_mounted = false;
};

} // namespace TestSupport
