#pragma once

// Queues on the script engine, for its next start: the before-cleanup hook, the registrars of
// all binding modules in their fixed order, and the after-cleanup hook. Call before every start.
void jsb_register_all_modules(); // NOLINT(readability-identifier-naming)
