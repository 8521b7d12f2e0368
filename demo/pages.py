"""The demo site's pages as HTML text, made from the articles (content.py), the guestbook's messages
and the visitor's login name. Every text that comes from a visitor is escaped here."""
from html import escape

SITE_NAME = "柳溪网"
PAGE_SIZE = 2          # articles per list page: every category has a second page
LATEST_PER_CHANNEL = 4

NAVIGATION = [("首页", "/Index1.asp"), ("新闻", "/xinwen1.htm"), ("家长学堂", "/List1.asp?So=5"),
              ("教师之家", "/List1.asp?So=7"), ("生财有道", "/List1.asp?So=8"), ("我的故事", "/List1.asp?So=9"),
              ("文学小说", "/xiaoshuo/Index1.asp"), ("社区", "/mop"), ("游戏", "/Game.htm"),
              ("留言", "/Guestbook1.asp?ID=950")]


def layout(title, body, charset="utf-8", user=None):
    links = "".join('<a href="%s">%s</a>' % (escape(address), name) for name, address in NAVIGATION)
    who = ('欢迎，<b id="user">%s</b> <a href="/Logout1.asp">退出登录</a>' % escape(user) if user
           else '<a href="/Login1.asp">登录</a>')
    return ('<!DOCTYPE html>\n<html lang="zh-CN"><head><meta charset="%s"><title>%s - %s</title>'
            '<link rel="stylesheet" href="/style.css"></head>\n<body>'
            '<div id="top"><span id="logo">%s</span><span id="who">%s</span></div>'
            '<div id="nav">%s</div>\n<div id="main">%s</div>'
            '<div id="foot">%s 演示站点 · 文章均为虚构</div></body></html>\n'
            % (charset, escape(title), SITE_NAME, SITE_NAME, who, links, body, SITE_NAME))


def item_list(items):
    """items: (title, address, date) tuples, shown one a row."""
    rows = "".join('<li><a href="%s">%s</a><span class="date">%s</span></li>' % (escape(address), escape(title), date)
                   for title, address, date in items)
    return '<ul class="items">%s</ul>' % rows


def article_address(article):
    return "/Article1.asp?id=%d" % article.id


def home(site, user, messages):
    boxes = []
    if not user:
        boxes.append('<div class="box login"><h2>会员登录</h2><form method="post" action="/Login1.asp">'
                     '<input name="name" placeholder="用户名" maxlength="16"> '
                     '<button type="submit">登录</button></form>'
                     '<p>登录后本站会记住你，下次打开客户端也不用再登录。</p></div>')
    for channel in site.channels:
        if channel.key == "fiction":
            books = [b for c in channel.categories for b in c.books][:LATEST_PER_CHANNEL]
            items = [(b.title, "/xiaoshuo/book1.asp?id=%d" % b.id, b.category.name) for b in books]
        else:
            items = [(a.title, article_address(a), a.date[5:]) for a in channel.articles()[:LATEST_PER_CHANNEL]]
        boxes.append('<div class="box"><h2><a href="%s">%s</a></h2>%s</div>'
                     % (escape(channel.address), channel.name, item_list(items)))
    latest = "".join("<li><b>%s</b>：%s</li>" % (escape(m["name"]), escape(m["text"])) for m in messages[-3:])
    boxes.append('<div class="box"><h2><a href="/Guestbook1.asp?ID=950">最新留言</a></h2><ul class="items">%s</ul>'
                 '</div>' % (latest or "<li>还没有留言</li>"))
    return layout("首页", '<div id="home">%s</div>' % "".join(boxes), user=user)


def paging(address, page, pages):
    if pages <= 1:
        return ""
    joiner = "&" if "?" in address else "?"
    links = []
    if page > 1:
        links.append('<a href="%s%spage=%d">上一页</a>' % (escape(address), joiner, page - 1))
    for number in range(1, pages + 1):
        links.append("<b>%d</b>" % number if number == page else
                     '<a href="%s%spage=%d">%d</a>' % (escape(address), joiner, number, number))
    if page < pages:
        links.append('<a href="%s%spage=%d">下一页</a>' % (escape(address), joiner, page + 1))
    return '<div class="paging">%s</div>' % " ".join(links)


def page_of(items, page):
    pages = max(1, (len(items) + PAGE_SIZE - 1) // PAGE_SIZE)
    page = min(max(page, 1), pages)
    return items[(page - 1) * PAGE_SIZE:page * PAGE_SIZE], page, pages


def article_list(title, crumbs, articles, address, page, user):
    shown, page, pages = page_of(articles, page)
    items = [(a.title, article_address(a), a.date) for a in shown]
    body = '<h1>%s</h1><div class="crumbs">%s</div>%s%s' % (escape(title), crumbs, item_list(items),
                                                              paging(address, page, pages))
    return layout(title, body, user=user)


def article(item, user):
    category = item.category
    paragraphs = "".join("<p>%s</p>" % escape(p) for p in item.paragraphs)
    body = ('<div class="crumbs"><a href="%s">%s</a> › <a href="%s">%s</a></div><h1 id="title">%s</h1>'
            '<div class="date">%s</div><div class="text">%s</div>'
            % (escape(category.channel.address), category.channel.name, escape(category.address), category.name,
               escape(item.title), item.date, paragraphs))
    return layout(item.title, body, user=user)


def fiction_home(channel, user):
    classes = "".join('<li><a href="%s">%s</a> <span class="date">%d 部</span></li>'
                      % (escape(c.address), c.name, len(c.books)) for c in channel.categories)
    books = [(b.title, "/xiaoshuo/book1.asp?id=%d" % b.id, b.author) for c in channel.categories for b in c.books]
    body = ('<h1>文学小说</h1><div class="columns"><div><h2>分类</h2><ul class="items">%s</ul></div>'
            '<div><h2>全部作品</h2>%s</div></div>' % (classes, item_list(books)))
    return layout("文学小说", body, charset="gbk", user=user)


def fiction_class(category, user):
    books = "".join('<li>%s<a href="/xiaoshuo/book1.asp?id=%d">%s</a> <span class="date">%s 著</span>'
                    '<div class="blurb">%s</div></li>'
                    % (book_download_link(b), b.id, escape(b.title), escape(b.author), escape(b.blurb))
                    for b in category.books)
    body = ('<div class="crumbs"><a href="/xiaoshuo/Index1.asp">文学小说</a> › %s</div><h1>%s</h1>'
            '<ul class="items books">%s</ul>' % (category.name, category.name, books))
    return layout(category.name, body, charset="gbk", user=user)


def chapter_download_address(item, number):
    return "/xiaoshuo/down1.asp?id=%d&ch=%d" % (item.id, number)


def chapter_download_link(item, number):
    return '<a class="down" href="%s">下载本章</a>' % escape(chapter_download_address(item, number))


BOOK_DOWNLOAD_PATH = "/xiaoshuo/zip1.asp"


def book_download_address(item):
    return "%s?id=%d" % (BOOK_DOWNLOAD_PATH, item.id)


def book_download_link(item):
    """The button that saves the whole book as one ZIP file (book_archive.py)."""
    return ('<a class="pack" href="%s" title="全书打包（ZIP 文件，共 %d 章）">下载全书</a>'
            % (escape(book_download_address(item)), len(item.chapters)))


def book(item, user):
    chapters = "".join('<li>%s<a href="/xiaoshuo/read1.asp?id=%d&amp;ch=%d">第%d章 %s</a></li>'
                       % (chapter_download_link(item, c.number), item.id, c.number, c.number, escape(c.title))
                       for c in item.chapters)
    body = ('<div class="crumbs"><a href="/xiaoshuo/Index1.asp">文学小说</a> › <a href="%s">%s</a></div>'
            '<h1>%s</h1><div class="date">%s 著</div><p class="about">%s%s</p><h2>目录</h2><ul class="items">%s</ul>'
            % (escape(item.category.address), item.category.name, escape(item.title), escape(item.author),
               book_download_link(item), escape(item.blurb), chapters))
    return layout(item.title, body, charset="gbk", user=user)


def chapter(item, number, user):
    current = item.chapters[number - 1]
    nav = ['<a href="/xiaoshuo/book1.asp?id=%d">目录</a>' % item.id]
    if number > 1:
        nav.insert(0, '<a href="/xiaoshuo/read1.asp?id=%d&amp;ch=%d">上一章</a>' % (item.id, number - 1))
    if number < len(item.chapters):
        nav.append('<a href="/xiaoshuo/read1.asp?id=%d&amp;ch=%d">下一章</a>' % (item.id, number + 1))
    nav.append(chapter_download_link(item, number))
    text = "".join("<p>%s</p>" % escape(p) for p in current.paragraphs)
    body = ('<div class="crumbs"><a href="/xiaoshuo/book1.asp?id=%d">%s</a></div><h1>第%d章 %s</h1>'
            '<div class="text">%s</div><div class="paging">%s</div>'
            % (item.id, escape(item.title), number, escape(current.title), text, " ".join(nav)))
    return layout(current.title, body, charset="gbk", user=user)


def chapter_file_name(item, number):
    """The name a chapter is downloaded under: book title, chapter number and title."""
    return "%s 第%d章 %s.txt" % (item.title, number, item.chapters[number - 1].title)


def chapter_text(item, number):
    """A chapter as a plain text file, the way such sites offer them: title lines, then each
    paragraph indented by two ideographic spaces, Windows line ends."""
    current = item.chapters[number - 1]
    lines = [item.title, "第%d章 %s" % (number, current.title), ""] + ["\u3000\u3000" + p for p in current.paragraphs]
    return "\r\n".join(lines) + "\r\n"


# The guestbook's quick phrase: a click puts a ready-made greeting at the end of the message.
PHRASE_SCRIPT = ('<script>document.getElementById("phrase").onclick = function () {'
                 ' var text = document.getElementById("text"); text.value += "%s";'
                 ' text.selectionStart = text.selectionEnd = text.value.length; };</script>' % "石桥真好看，谢谢柳溪网！")


def guestbook(messages, user, error=""):
    rows = "".join('<li class="message"><div><b>%s</b> <span class="date">%s</span></div><p>%s</p></li>'
                   % (escape(m["name"]), escape(m["time"]), escape(m["text"])) for m in reversed(messages))
    form = ('<form method="post" action="/Guestbook1.asp?ID=950" class="form">'
            '<label>称呼 <input name="name" tabindex="1" maxlength="20" value="%s"></label>'
            '<label>留言 <textarea id="text" name="text" tabindex="3" rows="3" maxlength="300"></textarea></label>'
            '<button type="button" tabindex="2" id="phrase">插入常用语</button> '
            '<button type="submit" tabindex="4">发表留言</button></form>%s' % (escape(user or ""), PHRASE_SCRIPT))
    notice = '<p class="error">%s</p>' % escape(error) if error else ""
    body = ('<h1>留言反馈</h1>%s%s<ul class="messages">%s</ul>'
            % (notice, form, rows or "<li>还没有留言，来写第一条吧。</li>"))
    return layout("留言反馈", body, charset="gbk", user=user)


def login(user, error=""):
    if user:
        body = '<h1>会员登录</h1><p>你已经以 <b>%s</b> 的身份登录。</p>' % escape(user)
    else:
        body = ('<h1>会员登录</h1>%s<form method="post" action="/Login1.asp" class="form">'
                '<label>用户名 <input name="name" maxlength="16"></label>'
                '<button type="submit">登录</button></form>'
                % ('<p class="error">%s</p>' % escape(error) if error else ""))
    return layout("会员登录", body, user=user)


def publish(user, sent_title=None):
    if sent_title is not None:
        body = '<h1>发表文章</h1><p>投稿《%s》已收到，编辑审核后就会发表。谢谢！</p>' % escape(sent_title)
    else:
        body = ('<h1>发表文章</h1><form method="post" action="/Publish1.asp" class="form">'
                '<label>标题 <input name="title" maxlength="40"></label>'
                '<label>正文 <textarea name="text" rows="5" maxlength="2000"></textarea></label>'
                '<button type="submit">投稿</button></form>')
    return layout("发表文章", body, user=user)


COMMUNITY_TOPICS = [
    ("石桥通车那天，你去看了吗？", "桥头卖豆浆", 36), ("求推荐镇上好吃的早点摊", "早起的鸟", 21),
    ("龙舟队招新啦，会游泳就行", "龙舟队长", 17), ("晒晒我家院子里的腊梅", "梅花三弄", 12),
    ("客户端的音乐频道怎么听？", "新来的", 8), ("周六露天电影放什么？", "看电影的猫", 5),
]


def community(user):
    rows = "".join('<li><a href="/mop">%s</a><span class="date">%s · %d 回复</span></li>' % (title, author, replies)
                   for title, author, replies in COMMUNITY_TOPICS)
    body = ('<h1>Vantry社区</h1><p>柳溪镇的街坊们在这里聊天。发帖请先<a href="/Login1.asp">登录</a>。</p>'
            '<ul class="items">%s</ul>' % rows)
    return layout("Vantry社区", body, user=user)


def not_found(path, user):
    return layout("找不到页面", "<h1>找不到页面</h1><p>本站没有 %s 这个页面。<a href=\"/Index1.asp\">回首页</a></p>"
                  % escape(path), user=user)
