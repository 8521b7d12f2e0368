#!/usr/bin/env python3
"""The demo site serves every page it links to: its server is started, and every address of the
site reachable from its home page (links, pictures, scripts, style sheets, frames and the pages
the movies and players load) is fetched once. Each answers 200 with a body; a page in GBK decodes
as GBK; a download the site sends slowly on purpose (a book's ZIP file) is asked for its headers
only, and one such file, sent at full speed, is read whole. No client and no display: the site
alone."""
import html
import html.parser
import io
import shutil
import sys
import tempfile
import unittest
import urllib.error
import urllib.parse
import urllib.request
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import demo_support as demo  # noqa: E402
import support  # noqa: E402

# Addresses the client itself opens beside the pages' own links: the home page, the update
# information, the banners, the music and web-TV pages and movies.
CLIENT_ADDRESSES = ["/Index1.asp", "/up.txt", "/guanggao/top.swf", "/guanggao/top1.swf", "/mp3/Music.htm",
                    "/mp3/mp3.swf", "/mp3/Music1.htm", "/mp3/mp31.swf", "/tv/PPLive.htm", "/tv/PPLive1.htm"]
# Attributes that name another address of the site, per element.
LINKING_ATTRIBUTES = {"a": "href", "link": "href", "img": "src", "script": "src", "iframe": "src",
                      "frame": "src", "embed": "src", "source": "src", "video": "src", "audio": "src"}
# Addresses that change what the site keeps: the crawl reads, it does not log out or post.
NOT_FOLLOWED = {"/logout1.asp"}
# Downloads sent at a dial-up pace (demo/server.py --archive-rate): a crawl that read them whole
# would wait about half a minute for each.
SLOW_DOWNLOADS = {"/xiaoshuo/zip1.asp"}
MAX_PAGES = 2000  # far above the demo's size: a crawl that grows without end is a fault too


class LinkCollector(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.links = []

    def handle_starttag(self, tag, attrs):
        wanted = LINKING_ATTRIBUTES.get(tag)
        for name, value in attrs:
            if value and (name == wanted or (tag == "object" and name == "data")
                          or (tag == "param" and dict(attrs).get("name", "").lower() == "movie" and name == "value")):
                self.links.append(value)


def charset_of(content_type):
    for part in content_type.split(";")[1:]:
        key, _, value = part.strip().partition("=")
        if key.lower() == "charset":
            return value.strip().lower()
    return "utf-8"


class DemoLinksTest(unittest.TestCase):
    def setUp(self):
        self.scratch = Path(tempfile.mkdtemp(prefix="qm-demo-links-"))
        self.addCleanup(shutil.rmtree, self.scratch, True)

    def start_site(self, *extra_args):
        self.site = demo.DemoSite(self.scratch / "data", self.scratch / "requests.jsonl", extra_args=extra_args)
        self.addCleanup(self.site.stop)

    def fetch(self, path, method="GET"):
        """(status, content type, body) of one request; the body of a HEAD is its Content-Length
        in zero bytes, so that an empty answer shows as one."""
        request = urllib.request.Request(self.site.url(path), method=method)
        try:
            with urllib.request.urlopen(request, timeout=support.DEFAULT_TIMEOUT) as answer:
                body = answer.read() if method != "HEAD" else bytes(int(answer.headers.get("Content-Length") or 0))
                return answer.status, answer.headers.get("Content-Type", ""), body
        except urllib.error.HTTPError as error:
            return error.code, error.headers.get("Content-Type", ""), error.read()
        except (urllib.error.URLError, ConnectionError) as error:
            return None, "", str(error).encode()

    def same_site_path(self, link, page):
        """The path and query of link, resolved against page, when it leads to this site."""
        absolute = urllib.parse.urljoin(self.site.url(page), link.strip())
        parts = urllib.parse.urlsplit(absolute)
        if parts.scheme not in ("http", "https") or parts.netloc != urllib.parse.urlsplit(self.site.base_url).netloc:
            return None
        return parts.path + ("?" + parts.query if parts.query else "")

    def test_every_address_reachable_from_the_home_page_answers_with_a_body(self):
        self.start_site()
        pending, seen, failures, referrers = list(CLIENT_ADDRESSES), set(CLIENT_ADDRESSES), [], {}
        while pending:
            self.assertLess(len(seen), MAX_PAGES, "the crawl keeps finding new addresses")
            path = pending.pop(0)
            slow = urllib.parse.urlsplit(path).path.lower() in SLOW_DOWNLOADS
            status, content_type, body = self.fetch(path, "HEAD" if slow else "GET")
            where = "%s (linked from %s)" % (path, referrers.get(path, "the client"))
            if status != 200 or not body:
                failures.append("%s: status %s, %d bytes %r" % (where, status, len(body), body[:120]))
                continue
            if not content_type.startswith("text/html"):
                continue
            try:
                text = body.decode(charset_of(content_type))
            except (UnicodeDecodeError, LookupError) as error:
                failures.append("%s: not %s: %s" % (where, content_type, error))
                continue
            collector = LinkCollector()
            collector.feed(text)
            for link in collector.links:
                target = self.same_site_path(link, path)
                if target is None or target in seen or urllib.parse.urlsplit(target).path.lower() in NOT_FOLLOWED:
                    continue
                seen.add(target)
                referrers[target] = path
                pending.append(target)
        self.assertEqual(failures, [], "%d of %d addresses failed" % (len(failures), len(seen)))
        # The crawl reached the parts of the site the menus and lists lead to, the GBK ones too.
        for part in ("/xiaoshuo/book1.asp?id=", "/xiaoshuo/read1.asp?id=", "/xiaoshuo/down1.asp?id=",
                     "/xiaoshuo/zip1.asp?id=", "/Article1.asp?id=", "/Guestbook1.asp"):
            self.assertTrue(any(path.startswith(part) for path in seen), "no address %s… was linked" % part)
        # A GBK page shows the characters GBK lacks as such (the crumbs' "›").
        status, content_type, body = self.fetch("/xiaoshuo/book1.asp?id=1")
        self.assertEqual(charset_of(content_type), "gbk")
        self.assertIn("文学小说</a> ›", html.unescape(body.decode("gbk")))
        # A chapter's download names its file twice: in GBK for older browsers, in UTF-8 (filename*).
        with urllib.request.urlopen(self.site.url("/xiaoshuo/down1.asp?id=1&ch=1"),
                                    timeout=support.DEFAULT_TIMEOUT) as answer:
            disposition = answer.headers.get("Content-Disposition", "").encode("latin-1")
            text = answer.read().decode("gbk")
        legacy, extended = disposition.split(b'filename="', 1)[1].split(b'"; filename*=UTF-8\'\'')
        self.assertEqual(legacy.decode("gbk"), "柳溪剑影 第1章 捡剑.txt")
        self.assertEqual(urllib.parse.unquote(extended.decode("ascii")), "柳溪剑影 第1章 捡剑.txt")
        self.assertTrue(text.startswith("柳溪剑影\r\n第1章 捡剑\r\n"), text[:40])
        print("demo links: %d addresses answered" % len(seen), file=sys.stderr)

    def test_a_books_zip_file_holds_its_chapters_as_their_own_downloads_give_them(self):
        self.start_site("--archive-rate", "0")
        with urllib.request.urlopen(self.site.url("/xiaoshuo/zip1.asp?id=1"), timeout=support.DEFAULT_TIMEOUT) as answer:
            self.assertEqual(answer.headers.get("Content-Type"), "application/zip")
            disposition = answer.headers.get("Content-Disposition", "")
            body = answer.read()
        self.assertTrue(disposition.endswith("filename*=UTF-8''%s" % urllib.parse.quote("柳溪剑影（全书）.zip")),
                        disposition)
        with zipfile.ZipFile(io.BytesIO(body)) as archive:
            self.assertIsNone(archive.testzip())
            names = archive.namelist()
            chapters = ((1, "捡剑"), (2, "学剑"), (3, "出山"))
            self.assertEqual(names, ["柳溪剑影/简介.txt"] + ["柳溪剑影/柳溪剑影 第%d章 %s.txt" % c for c in chapters])
            for number, name in enumerate(names[1:], 1):
                status, _, chapter = self.fetch("/xiaoshuo/down1.asp?id=1&ch=%d" % number)
                self.assertEqual((status, archive.read(name)), (200, chapter), name)
            about = archive.read(names[0]).decode("gbk")
        self.assertTrue(about.startswith("柳溪剑影\r\n作者：青山客\r\n"), about)
        self.assertIn("第3章 出山", about)
        status, _, _ = self.fetch("/xiaoshuo/zip1.asp?id=999")
        self.assertEqual(status, 404)


if __name__ == "__main__":
    unittest.main(verbosity=2)
