#pragma once
class QToolButton;
class QWidget;

// The round back button at the top left of a pushed page: it pops the page
// from its navigator.
QToolButton* makePageBackButton(QWidget* page);
