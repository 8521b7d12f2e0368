"""A whole book as one ZIP file, the way fiction sites offer a book to take along: a note on the book
and every chapter as the same text file its own "下载本章" button gives, in a folder named after the
book. The bytes are the same at every request (fixed dates), so the answer's validators hold."""
import io
import zipfile

import pages

# Every entry is dated the day the demo's books were put on the site.
ENTRY_DATE = (2026, 12, 1, 8, 0, 0)


def archive_name(item):
    """The name the archive is downloaded under."""
    return "%s（全书）.zip" % item.title


def about_text(item):
    """The archive's note: title, author, the blurb and the chapters, in the chapters' form."""
    lines = [item.title, "作者：%s" % item.author, "", "\u3000\u3000" + item.blurb, "", "目录"]
    lines += ["第%d章 %s" % (c.number, c.title) for c in item.chapters]
    lines += ["", "本书来自%s演示站点，文章均为虚构。" % pages.SITE_NAME]
    return "\r\n".join(lines) + "\r\n"


def book_archive(item):
    """The ZIP file's bytes: "<title>/简介.txt" and "<title>/<chapter file name>" for each chapter,
    all GBK text like the fiction section's pages."""
    files = [("简介.txt", about_text(item))]
    files += [(pages.chapter_file_name(item, c.number), pages.chapter_text(item, c.number)) for c in item.chapters]
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for name, text in files:
            entry = zipfile.ZipInfo("%s/%s" % (item.title, name), ENTRY_DATE)
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, text.encode("gbk", "replace"))
    return buffer.getvalue()
