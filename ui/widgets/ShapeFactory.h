#pragma once

#include "ui/widgets/Shape.h"

class TemplateRegistry;

/** The shape of a node's "template" kind, or null for a node that is no object or names no
    kind. With a template registry, a user template that inherits from a kind is merged into
    a copy of the node first. */
std::unique_ptr<Shape> createShape (const juce::var& node, PropertyResolver& resolver, const TintSettings* tint,
                                    const juce::File& iconFolder, const TemplateRegistry* templates = nullptr);

/** True for the template names that are shape kinds. */
bool isShapeKind (const juce::String& templateName);
