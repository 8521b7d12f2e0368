#!/usr/bin/env python3
"""The demo content site: the fixture site's server (tests/support/fixture_server.py: request log,
ranges, validators) serving the demo's pages instead of made-up ones.

    pages made from demo/content/articles.txt  home page, channel and category lists with paging,
                                                articles, the fiction section (GBK) with chapters,
                                                each also a text file to download, and every book
                                                as a ZIP file, sent slowly (--archive-rate)
    forms                                       the guestbook (GBK; messages kept in DATA/guestbook.jsonl),
                                                the login (a cookie that lasts a year), article submission
    files                                       demo/site (style sheet, game, music and TV pages, ...),
                                                then MEDIA (the generated movies, music and video), then
                                                UPDATE (up.txt and setup.exe of the update demo) first of all

Options: --media DIR  --data DIR  [--update DIR] [--installer-rate BYTES_PER_S]
[--archive-rate BYTES_PER_S]  and the fixture server's --port, --port-file, --log.
"""
import argparse
import json
import os
import sys
import threading
import time
import urllib.parse
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "tests" / "support"))
import book_archive  # noqa: E402
import content  # noqa: E402
import fixture_server  # noqa: E402
import pages  # noqa: E402

STATIC = HERE / "site"
USER_COOKIE = "demo_user"
COOKIE_LIFETIME = 365 * 24 * 3600
MAX_FORM_BYTES = 16 * 1024
MAX_NAME = 20
MAX_LOGIN_NAME = 16
MAX_MESSAGE = 300
KEEP_MESSAGES = 200     # the guestbook file keeps the latest messages only
GBK_PREFIXES = ("/xiaoshuo/", "/guestbook1.asp")
# A book's ZIP file goes out at a dial-up pace by default, so that a person (and the README's
# picture) sees its progress in the client's status bar; 0 sends it at full speed.
ARCHIVE_RATE = 32

SITE = content.load()


def encode_page(html, charset):
    """The page's bytes in its charset. A character the charset lacks (GBK has no "›") becomes an
    HTML character reference, which the browser shows as the character itself."""
    return html.encode(charset, "xmlcharrefreplace")


def attachment_disposition(name, charset):
    """Content-Disposition of a file to save under name: the plain filename in the page's charset,
    as older browsers read it, and filename* in UTF-8 (RFC 5987), which newer ones take first."""
    legacy = name.encode(charset, "replace").replace(b"\\", b"_").replace(b'"', b"_")
    # http.server writes header values as Latin-1: each byte of the legacy name goes out unchanged.
    return "attachment; filename=\"%s\"; filename*=UTF-8''%s" % (legacy.decode("latin-1"),
                                                                 urllib.parse.quote(name, safe=""))


_guestbook_lock = threading.Lock()


def clean(text, limit):
    """One visitor's text: control characters (other than line breaks) removed, blanks trimmed, cut
    to limit characters."""
    kept = "".join(ch for ch in text if ch in "\n" or ch >= " " and ch != "\x7f")
    return kept.replace("\r", "").strip()[:limit]


class Guestbook:
    def __init__(self, path):
        self.path = Path(path)

    def messages(self):
        try:
            lines = self.path.read_text(encoding="utf-8").splitlines()
        except OSError:
            return []
        found = []
        for line in lines[-KEEP_MESSAGES:]:
            try:
                entry = json.loads(line)
                found.append({k: str(entry.get(k, "")) for k in ("name", "text", "time")})
            except (ValueError, AttributeError):
                continue  # a damaged line costs that line only
        return found

    def add(self, name, text):
        entry = {"name": name, "text": text, "time": time.strftime("%Y-%m-%d %H:%M")}
        with _guestbook_lock:
            kept = [json.dumps(m, ensure_ascii=False) for m in self.messages()[-(KEEP_MESSAGES - 1):]]
            kept.append(json.dumps(entry, ensure_ascii=False))
            partial = self.path.with_suffix(".partial")
            partial.write_text("\n".join(kept) + "\n", encoding="utf-8")
            os.replace(partial, self.path)


class DemoHandler(fixture_server.Handler):
    server_version = "QuillmereDemo/1"

    # --- who is asking -------------------------------------------------------------------------------
    def user(self):
        for part in self.headers.get("Cookie", "").split(";"):
            name, _, value = part.strip().partition("=")
            if name == USER_COOKIE and value:
                return clean(urllib.parse.unquote(value), MAX_LOGIN_NAME) or None
        return None

    def query(self):
        return dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(self.path).query))

    # --- GET -------------------------------------------------------------------------------------------
    def resolve(self, url_path):
        if self.server.update_dir and url_path in ("/up.txt", "/setup.exe"):
            local = Path(self.server.update_dir) / url_path.lstrip("/")
            if local.is_file():
                if url_path == "/setup.exe":
                    self.pace = self.server.installer_rate
                return local.read_bytes(), fixture_server.MIME.get(local.suffix, "application/octet-stream"), \
                    int(local.stat().st_mtime)
        download = self.chapter_download(url_path) or self.book_download(url_path)
        if download is not None:
            return download
        page = self.page(url_path)
        if page is not None:
            charset = "gbk" if url_path.lower().startswith(GBK_PREFIXES) else "utf-8"
            return encode_page(page, charset), "text/html; charset=%s" % charset, None
        for root in (STATIC, Path(self.server.media_dir)):
            body = self.file_under(root, url_path)
            if body is not None:
                return body
        return None, None, None

    def chapter_download(self, url_path):
        """(body, type, mtime) of a chapter as a text file to save, in GBK like the fiction
        section's pages, or None when the address is not one."""
        if url_path.lower() != "/xiaoshuo/down1.asp":
            return None
        query = self.query()
        book, number = query.get("id", ""), query.get("ch", "")
        item = SITE.books.get(int(book)) if book.isdigit() else None
        if item is None or not number.isdigit() or not 1 <= int(number) <= len(item.chapters):
            return None
        self.disposition = attachment_disposition(pages.chapter_file_name(item, int(number)), "gbk")
        return pages.chapter_text(item, int(number)).encode("gbk", "replace"), "text/plain; charset=gbk", None

    def book_download(self, url_path):
        """(body, type, mtime) of a whole book as a ZIP file to save, sent at the archive pace, or
        None when the address is not one."""
        if url_path.lower() != pages.BOOK_DOWNLOAD_PATH:
            return None
        book = self.query().get("id", "")
        item = SITE.books.get(int(book)) if book.isdigit() else None
        if item is None:
            return None
        self.disposition = attachment_disposition(book_archive.archive_name(item), "gbk")
        self.pace = self.server.archive_rate
        return book_archive.book_archive(item), "application/zip", None

    def end_headers(self):
        # The download's header goes with the answer resolve() prepared it for, and with no other
        # answer on the same connection.
        disposition, self.disposition = getattr(self, "disposition", None), None
        if disposition:
            self.send_header("Content-Disposition", disposition)
        super().end_headers()

    def send_simple(self, status, body, ctype="text/plain"):
        # A page address the site does not have gets a page that says so, still with status 404.
        url_path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        if status == 404 and os.path.splitext(url_path)[1].lower() in (".asp", ".htm", ".html", ""):
            body, ctype = pages.not_found(url_path, self.user()).encode("utf-8"), "text/html; charset=utf-8"
        super().send_simple(status, body, ctype)

    def file_under(self, root, url_path):
        root = root.resolve()
        local = (root / url_path.lstrip("/")).resolve()
        if local != root and root not in local.parents:
            return None
        if local.is_dir():
            local = local / "index.htm"
        if not local.is_file():
            return None
        mime = fixture_server.MIME.get(local.suffix.lower(), "application/octet-stream")
        if local.suffix == ".webm":
            mime = "video/webm"
        return local.read_bytes(), mime, int(local.stat().st_mtime)

    def page(self, url_path):
        """The HTML of a made page, or None when the address is not one."""
        path, query, user = url_path.lower(), self.query(), self.user()
        number = lambda key: int(query[key]) if query.get(key, "").isdigit() else 0  # noqa: E731
        if path in ("/", "/index1.asp"):
            return pages.home(SITE, user, self.server.guestbook.messages())
        listed = self.listed_at(path, query)
        if listed is not None:
            title, crumbs, articles, address = listed
            return pages.article_list(title, crumbs, articles, address, number("page") or 1, user)
        if path == "/article1.asp" and number("id") in SITE.articles:
            return pages.article(SITE.articles[number("id")], user)
        if path == "/xiaoshuo/index1.asp":
            return pages.fiction_home(SITE.channel("fiction"), user)
        if path == "/xiaoshuo/class1.asp":
            category = SITE.category_at("/xiaoshuo/class1.asp?classid=%d" % number("classid"))
            return pages.fiction_class(category, user) if category else None
        if path == "/xiaoshuo/book1.asp" and number("id") in SITE.books:
            return pages.book(SITE.books[number("id")], user)
        if path == "/xiaoshuo/read1.asp" and number("id") in SITE.books:
            item = SITE.books[number("id")]
            return pages.chapter(item, number("ch"), user) if 1 <= number("ch") <= len(item.chapters) else None
        if path == "/guestbook1.asp":
            return pages.guestbook(self.server.guestbook.messages(), user)
        if path == "/login1.asp":
            return pages.login(user)
        if path == "/publish1.asp":
            return pages.publish(user)
        if path in ("/mop", "/mop/"):
            return pages.community(user)
        return None

    def listed_at(self, path, query):
        """(title, crumbs, articles, address) of a list page: a category or a whole channel."""
        address = path if not query.get("So") else "%s?So=%s" % (path, query["So"])
        if query.get("AS"):
            address += "&AS=%s" % query["AS"]
        for channel in SITE.channels:
            if channel.key == "fiction":
                continue
            for category in channel.categories:
                if category.address.lower() == address.lower():
                    crumbs = '<a href="%s">%s</a> › %s' % (channel.address, channel.name, category.name)
                    return category.name, crumbs, category.articles, category.address
            if channel.address.lower() == address.lower() and channel.key != "news":
                crumbs = " · ".join('<a href="%s">%s</a>' % (c.address, c.name) for c in channel.categories)
                return channel.name, crumbs, channel.articles(), channel.address
        return None

    # --- the update demo's installer and the books' archives go out slowly: a person sees the progress
    def send_body(self, body, ctype, fault, head, validators):
        # The pace resolve() chose goes with its answer only, like the download's header.
        pace, self.pace = getattr(self, "pace", 0), 0
        if pace and "rate" not in fault:
            fault = dict(fault, rate=str(pace))
        super().send_body(body, ctype, fault, head, validators)

    # --- POST ------------------------------------------------------------------------------------------
    def do_POST(self):
        self.log_request_line()
        length = self.headers.get("Content-Length", "")
        if not length.isdigit() or int(length) > MAX_FORM_BYTES:
            self.send_simple(413, "表单太大\n".encode("utf-8"), "text/plain; charset=utf-8")
            self.close_connection = True
            return
        raw = self.rfile.read(int(length))
        path = urllib.parse.urlsplit(self.path).path.lower()
        charset = "gbk" if path.startswith(GBK_PREFIXES) else "utf-8"
        form = dict(urllib.parse.parse_qsl(raw.decode("ascii", "replace"), encoding=charset, errors="replace"))
        user = self.user()
        if path == "/guestbook1.asp":
            name = clean(form.get("name", ""), MAX_NAME) or user or "游客"
            text = clean(form.get("text", ""), MAX_MESSAGE)
            if not text:
                self.send_page(pages.guestbook(self.server.guestbook.messages(), user, "留言内容不能为空。"), charset)
                return
            self.server.guestbook.add(name, text)
            self.redirect("/Guestbook1.asp?ID=950")
        elif path == "/login1.asp":
            name = clean(form.get("name", ""), MAX_LOGIN_NAME)
            if not name or "\n" in name:
                self.send_page(pages.login(None, "请填写用户名。"), charset)
                return
            cookie = "%s=%s; Max-Age=%d; Path=/; HttpOnly; SameSite=Lax" % (
                USER_COOKIE, urllib.parse.quote(name), COOKIE_LIFETIME)
            self.redirect("/Index1.asp", [("Set-Cookie", cookie)])
        elif path == "/publish1.asp":
            title = clean(form.get("title", ""), 40)
            self.send_page(pages.publish(user, title or "无题"), charset)
        else:
            self.send_simple(405, b"method not allowed\n")

    def do_GET(self):
        if urllib.parse.urlsplit(self.path).path.lower() == "/logout1.asp":
            self.log_request_line()
            self.redirect("/Index1.asp", [("Set-Cookie", "%s=; Max-Age=0; Path=/" % USER_COOKIE)])
            return
        super().do_GET()

    def send_page(self, html, charset):
        self.send_simple(200, encode_page(html, charset), "text/html; charset=%s" % charset)

    def redirect(self, location, headers=()):
        self.send_response(303)
        self.send_header("Location", location)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", "0")
        self.end_headers()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--media", required=True, help="the generated movies, music and video (make_media.sh)")
    parser.add_argument("--data", required=True, help="where the guestbook keeps its messages")
    parser.add_argument("--update", help="a directory with up.txt and setup.exe served in place of the site's")
    parser.add_argument("--installer-rate", type=int, default=0, help="bytes per second for /setup.exe")
    parser.add_argument("--archive-rate", type=int, default=ARCHIVE_RATE,
                        help="bytes per second for a book's ZIP file (0: full speed)")
    fixture_server.add_listening_options(parser)
    args = parser.parse_args()
    Path(args.data).mkdir(parents=True, exist_ok=True)
    server = fixture_server.make_server(DemoHandler, args, str(STATIC))
    server.media_dir = args.media
    server.update_dir = args.update
    server.installer_rate = max(0, args.installer_rate)
    server.archive_rate = max(0, args.archive_rate)
    server.guestbook = Guestbook(Path(args.data) / "guestbook.jsonl")
    fixture_server.serve(server, args, "demo site")


if __name__ == "__main__":
    main()
