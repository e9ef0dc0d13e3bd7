/*
 * Checks looksScriptFilled on a table of whole pages, some whose content arrives through scripts
 * and some that the server sent complete. Three shared pieces help build them: Analytics brings a
 * script and a noscript into a complete page, Footer gives a page some text that is no real
 * content, and paragraphs gives content in a chosen amount. One loop compares the answer for each
 * page with the expected one, so a new kind of page needs only a new row.
 */
#include "scraper/match/ScriptShell.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

// Has both a script and a noscript, but the noscript holds just an image and asks nobody to turn
// JavaScript on. The page that carries it must not count as a shell, so the mere presence of the
// two elements cannot decide.
const QString Analytics =
    "<script>(function(m,e,t,r,i,k,a){m[i]=m[i]||function(){(m[i].a=m[i].a||[]).push(arguments)};"
    "})(window, document, 'script', 'https://mc.yandex.ru/metrika/tag.js', 'ym');</script>"
    "<noscript><div><img src=\"https://mc.yandex.ru/watch/1\" alt=\"\"></div></noscript>";

// Some 300 characters a visitor sees on a page that scripts fill.
const QString Footer =
    "<footer>© 2026 ООО «Ромашка». Все права защищены. Москва, ул. Ленина, 1. Телефон: +7 (495) "
    "123-45-67. Политика конфиденциальности. Пользовательское соглашение. Карта сайта. Вакансии. "
    "Контакты. Реквизиты. Оплата и доставка. Гарантия и возврат. Отзывы покупателей. "
    "Сертификаты. Партнёрам. Поставщикам.</footer>";

// One paragraph shows about 115 characters, so the counts 10, 20 and 30 used below give some
// 1,150, 2,300 and 3,450 characters of visible text.
QString paragraphs(int count) {
    return QString("<p>Салон красоты предлагает эпиляцию воском, шугаринг и уход за кожей лица "
                   "по доступным ценам. Запишитесь по телефону.</p>\n")
        .repeated(count);
}

// The rows with Footer keep the text the same and change the signs: the noscript alone or the
// empty mount alone gives true, neither gives false. In the row with the long script, 22
// characters repeated 2000 times make 44,000 characters of script against some 1,150 of text, and
// the answer is still false.
TEST(ScriptShell, OnlyPagesThatScriptsFillAreTakenForShells) {
    const struct {
        const char* name;
        QString page;
        bool shell;
    } cases[] = {
        {"a single-page application's empty mount",
         "<!doctype html><html><head><title>Кабинет</title><script type=\"module\" "
         "src=\"/assets/index-4f1.js\"></script></head><body><div id=\"root\"></div></body></html>",
         true},
        {"a framework's mount with a noscript asking for JavaScript and a cookie banner",
         "<html><head><script src=\"/_next/static/main.js\" defer></script></head><body>"
         "<noscript>You need to enable JavaScript to run this app.</noscript><div "
         "id=\"__next\"></div><div class=\"banner\">Мы используем файлы cookie, чтобы сайт "
         "работал лучше. Продолжая пользоваться сайтом, вы соглашаетесь с этим. Подробнее в "
         "политике конфиденциальности.</div></body></html>",
         true},
        {"a custom element for the application",
         "<html><head><script src=\"main.js\"></script></head><body><app-root></app-root>"
         "<p>Загрузка…</p></body></html>",
         true},
        {"a Russian shell asking to turn JavaScript on, with a footer",
         "<html><head><script src=\"/app.js\"></script></head><body><noscript>Для работы сайта "
         "включите JavaScript в настройках браузера.</noscript><div id=\"app\"></div><footer>© "
         "2026 ООО «Ромашка». Все права защищены. Москва, ул. Ленина, 1. Телефон: +7 (495) "
         "123-45-67. Политика конфиденциальности. Пользовательское соглашение.</footer>"
         "</body></html>",
         true},
        // With some text (a footer), each of the two signs decides alone.
        {"a noscript asking for JavaScript, no mount element",
         "<html><head><script src=\"/bundle.js\"></script></head><body><noscript>Включите "
         "JavaScript, чтобы пользоваться сайтом.</noscript>" +
             Footer + "</body></html>",
         true},
        {"an empty mount element, no noscript",
         "<html><head><script src=\"/bundle.js\"></script></head><body><div "
         "id=\"app\"></div>" +
             Footer + "</body></html>",
         true},
        {"neither sign",
         "<html><head><script src=\"/bundle.js\"></script></head><body>" + Footer +
             "</body></html>",
         false},
        {"a server-built page with analytics",
         "<html><head>" + Analytics + "</head><body>" + paragraphs(30) + "</body></html>", false},
        {"a server-built page whose theme leaves a widget's mount empty",
         "<html><head><script src=\"/wp-includes/js/jquery.min.js\"></script></head><body>" +
             paragraphs(20) + "<div id=\"map\"></div><noscript>Карта работает с JavaScript" +
             "</noscript></body></html>",
         false},
        {"a short page with no script at all", "<html><body><p>Скоро открытие</p></body></html>",
         false},
        {"a long inline script and enough text",
         "<html><head><script>" + QString("var data = [1, 2, 3];\n").repeated(2000) +
             "</script></head><body>" + paragraphs(10) + "</body></html>",
         false},
        {"scripts in upper case",
         "<HTML><HEAD><SCRIPT SRC=\"x.js\"></SCRIPT></HEAD><BODY><DIV "
         "ID=\"root\"></DIV></BODY></HTML>",
         true},
    };
    // EXPECT_EQ lets the loop go on after a wrong answer, so one run shows each failing row. The
    // rows share one source line, and only the streamed name tells them apart.
    for (const auto& c : cases)
        EXPECT_EQ(looksScriptFilled(c.page), c.shell) << c.name;
}

} // namespace
