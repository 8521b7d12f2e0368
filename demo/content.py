"""Reads the demo site's articles (demo/content/articles.txt) into channels, categories, articles,
books and chapters. The file's format is described at its top."""
from dataclasses import dataclass, field
from pathlib import Path

ARTICLES_FILE = Path(__file__).resolve().parent / "content" / "articles.txt"


@dataclass
class Article:
    id: int
    title: str
    date: str
    paragraphs: list
    category: "Category" = None


@dataclass
class Chapter:
    number: int
    title: str
    paragraphs: list


@dataclass
class Book:
    id: int
    title: str
    author: str
    blurb: str
    category: "Category" = None
    chapters: list = field(default_factory=list)


@dataclass
class Category:
    address: str
    name: str
    channel: "Channel" = None
    articles: list = field(default_factory=list)
    books: list = field(default_factory=list)


@dataclass
class Channel:
    key: str
    name: str
    address: str
    categories: list = field(default_factory=list)

    def articles(self):
        """Every article of the channel, newest first."""
        found = [a for c in self.categories for a in c.articles]
        return sorted(found, key=lambda a: (a.date, -a.id), reverse=True)


@dataclass
class Site:
    channels: list
    articles: dict   # id -> Article
    books: dict      # id -> Book

    def channel(self, key):
        return next(c for c in self.channels if c.key == key)

    def category_at(self, address):
        for channel in self.channels:
            for category in channel.categories:
                if category.address == address:
                    return category
        return None

    def channel_at(self, address):
        return next((c for c in self.channels if c.address == address), None)


def load(path=ARTICLES_FILE):
    channels, articles, books = [], {}, {}
    channel = category = book = None
    for number, raw in enumerate(Path(path).read_text(encoding="utf-8").splitlines(), 1):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        try:
            if line.startswith("@channel "):
                key, name, address = line.split()[1:4]
                channel = Channel(key, name, address)
                channels.append(channel)
                category = book = None
            elif line.startswith("@category "):
                address, name = line.split()[1:3]
                category = Category(address, name, channel)
                channel.categories.append(category)
                book = None
            elif line.startswith("@book "):
                title, author, blurb = [part.strip() for part in line[len("@book "):].split("|")]
                book = Book(len(books) + 1, title, author, blurb, category)
                books[book.id] = book
                category.books.append(book)
            elif book is not None:
                title, *paragraphs = [part.strip() for part in line.split("|")]
                book.chapters.append(Chapter(len(book.chapters) + 1, title, paragraphs))
            else:
                title, date, *paragraphs = [part.strip() for part in line.split("|")]
                article = Article(len(articles) + 1, title, date, paragraphs, category)
                articles[article.id] = article
                category.articles.append(article)
        except (ValueError, AttributeError) as error:
            raise ValueError("%s:%d: cannot read %r (%s)" % (path, number, raw, error)) from None
    return Site(channels, articles, books)
