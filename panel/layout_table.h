#pragma once
// The panel's layout as data: every widget with its position, size and text.
namespace qlm {}
