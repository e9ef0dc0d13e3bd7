#pragma once

#include <QStringView>

// Whether a page's HTML, as a server sent it, is a shell that scripts fill in the browser: it has
// a script, and either next to no visible text, or little of it beside an empty mount element
// (<div id="root"></div>, <app-root></app-root>) or a <noscript> that asks for JavaScript. A page
// built on the server has its text in the HTML and is never taken for one. Reads no further than
// it must: a page with no script, or with enough text, is decided early.
[[nodiscard]] bool looksScriptFilled(QStringView html);
