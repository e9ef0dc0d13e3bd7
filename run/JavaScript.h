#pragma once

// When a page's scripts are run in a browser before it is read: never, only for a page whose
// fetched HTML is a shell that scripts fill, or always.
enum class JavaScript { Never, Auto, Always };
