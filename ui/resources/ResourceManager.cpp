/*
 * Loads a folder of YAML tables and puts the result into effect in two phases. prepareResources
 * builds a complete set from its arguments and the files alone, so it can run on the loader
 * thread; commitPrepared then moves that set into the manager on the message thread. reloadNow
 * runs both in one call, reloadIfChanged first compares what the last commit recorded, and
 * reloadAsync posts the commit back as a message. A replaced snapshot waits in the retired list,
 * because widgets may still use its objects.
 */
#include "ui/resources/ResourceManager.h"

#include "common/Log.h"
#include "ui/resources/ResourceNamespaces.h"
#include "ui/resources/TemplateExpander.h"
#include "ui/resources/VarTrees.h"
#include "ui/resources/YAMLLoader.h"

#include <juce_events/juce_events.h>

#include <algorithm>

namespace
{
    const char* const managerLogContext = "ResourceManager";

    template <typename T>
    std::shared_ptr<std::atomic<T*>> makeCell()
    {
        return std::make_shared<std::atomic<T*>> (nullptr);
    }

    // The extra component files: every other "*.yaml" beside the three tables, by name.
    juce::Array<juce::File> extraComponentFiles (const juce::File& folder)
    {
        juce::Array<juce::File> files;
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.yaml"))
        {
            const auto name = file.getFileName();
            if (name != "tokens.yaml" && name != "semantics.yaml" && name != "components.yaml")
                files.add (file);
        }

        // A directory lists its files in no fixed order; sorting settles which file wins when two
        // define the same component.
        std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
                   { return a.getFileName().compare (b.getFileName()) < 0; });
        return files;
    }

    // Adds to the table in place, so componentsAsRead later holds the extra entries too. A
    // property is replaced whole, not merged: if "a.yaml" and "b.yaml" both define "knob", the
    // value from "b.yaml" stays, even over one in "components.yaml".
    void addExtraComponents (const juce::File& folder, juce::var& components)
    {
        auto* table = components.getDynamicObject();
        if (table == nullptr)
            return;

        for (const auto& file : extraComponentFiles (folder))
        {
            const auto extra = YAMLLoader::loadFile (file);
            if (auto* object = extra.getDynamicObject())
                for (const auto& property : object->getProperties())
                    table->setProperty (property.name, property.value);
        }
    }
} // namespace

ResourceManager::ResourceManager (const juce::File& resourcesFolder)
    : folder (resourcesFolder),
      tokensCell (makeCell<juce::var>()),
      semanticsCell (makeCell<juce::var>()),
      componentsCell (makeCell<juce::var>()),
      localeCell (makeCell<juce::var>()),
      resolverCell (makeCell<PropertyResolver>()),
      registryCell (makeCell<TemplateRegistry>()),
      alive (std::make_shared<std::atomic<bool>> (true))
{
}

// The order matters. The alive flag goes down first, so a commit message still in the queue does
// not touch the manager. The join lets a running prepare finish, as destroying a joinable
// std::thread ends the program. The cells are emptied before published lets go of the snapshot, so
// none is left pointing at a freed object.
ResourceManager::~ResourceManager()
{
    alive->store (false);
    shuttingDown.store (true);

    if (loader.joinable())
        loader.join();

    releaseRetiredSnapshots();

    tokensCell->store (nullptr);
    semanticsCell->store (nullptr);
    componentsCell->store (nullptr);
    localeCell->store (nullptr);
    resolverCell->store (nullptr);
    registryCell->store (nullptr);
    published.reset();
}

ResourceManager::PreparedResources ResourceManager::prepareResources (const juce::File& folder,
                                                                      const juce::StringArray& namespaces,
                                                                      const juce::String& localeCode,
                                                                      const ComponentRequests& componentsToPrepare)
{
    PreparedResources set;
    set.namespaces = namespaces;
    set.localeCode = localeCode;
    set.requests = componentsToPrepare;
    // Taken before the files are read: an edit made during the load then differs from the recorded
    // number, and the next reloadIfChanged loads again.
    set.fingerprint = fingerprintFolder (folder);

    if (! folder.isDirectory())
    {
        logError ("Resources directory does not exist: " + folder.getFullPathName(), managerLogContext);
        return set;
    }

    auto tokens = YAMLLoader::loadFile (folder.getChildFile ("tokens.yaml"));
    auto semantics = YAMLLoader::loadFile (folder.getChildFile ("semantics.yaml"));
    auto components = YAMLLoader::loadFile (folder.getChildFile ("components.yaml"));
    addExtraComponents (folder, components);
    auto locale = loadLocaleTable (folder, localeCode);

    // The merge copies deeply, so the tables as read stay unchanged and keep their "themes" entry,
    // which the merged ones lack and rebuildThemeList needs.
    auto mergedTokens = std::make_unique<juce::var> (applyNamespaces (tokens, namespaces));
    auto mergedSemantics = std::make_unique<juce::var> (applyNamespaces (semantics, namespaces));
    auto mergedComponents = std::make_unique<juce::var> (applyNamespaces (components, namespaces));
    auto mergedLocale = std::make_unique<juce::var> (applyNamespaces (locale, namespaces));

    // applyNamespaces returns a void table as it is, so a failed read still shows here. One void
    // table fails the whole load, the locale included: a code without a file gives no set.
    if (mergedTokens->isVoid() || mergedSemantics->isVoid() || mergedComponents->isVoid() || mergedLocale->isVoid())
    {
        logError ("Failed to load one or more resource files", managerLogContext);
        return set;
    }

    set.tokensAsRead = tokens;
    set.semanticsAsRead = semantics;
    set.componentsAsRead = components;
    set.localeAsRead = locale;

    // The merged vars live on the heap, so the addresses given to the resolver here stay the same
    // while the unique_ptrs move into the set and then the snapshot.
    auto resolver = std::make_unique<PropertyResolver> (*mergedTokens, *mergedSemantics, *mergedLocale);

    // The fonts travel with the set: the installed ones stay until the commit.
    set.fonts = loadApplicationFontSet (folder, resolver->resolveFloat ("$tokens.fonts.scale"), localeCode);

    DebugOutlineSettings outlines;
    outlines.showContainerOutlines = resolver->resolve ("$semantics.debug.containers") == "true";
    outlines.showWidgetOutlines = resolver->resolve ("$semantics.debug.widgets") == "true";
    outlines.containerOutlineColour = resolver->resolveColour ("$semantics.debug.container_outline_color").getARGB();
    outlines.widgetOutlineColour = resolver->resolveColour ("$semantics.debug.widget_outline_color").getARGB();
    resolver->setDebugOutlineSettings (outlines);

    auto registry = std::make_unique<TemplateRegistry>();
    TemplateExpander expander;
    // Expansion comes before registration and preparation, which both read mergedComponents and so
    // get what it leaves there.
    expander.expand (*mergedComponents);
    // A skipped or incomplete template instantiation would otherwise just be missing from
    // the editor, with nothing saying why.
    set.warnings = expander.getWarnings();
    for (const auto& warning : set.warnings)
        logError (warning, managerLogContext);
    if (auto* table = mergedComponents->getDynamicObject())
        for (const auto& property : table->getProperties())
            registry->registerTemplate (property.name.toString(), property.value);

    // Names missing from the table are passed over without failing the load. For a name requested
    // twice the first request decides: {"main", "a"} then {"main", "b"} prepares "main" once, with
    // root id "a".
    for (const auto& [name, rootId] : componentsToPrepare)
    {
        auto* table = mergedComponents->getDynamicObject();
        const auto id = propertyIdentifier (name);
        if (table == nullptr || id.isNull() || ! table->hasProperty (id) || set.preparedComponents.count (name) > 0)
            continue;

        set.preparedComponents.emplace (name, prepareComponent (table->getProperty (id), *resolver, *registry, rootId,
                                                                &set.fonts));
    }

    set.tokens = std::move (mergedTokens);
    set.semantics = std::move (mergedSemantics);
    set.components = std::move (mergedComponents);
    set.locale = std::move (mergedLocale);
    set.resolver = std::move (resolver);
    set.registry = std::move (registry);
    return set;
}

// Moves the contents out of the set, so it can be committed once: a second call finds the resolver
// null and returns false.
bool ResourceManager::commitPrepared (PreparedResources& prepared)
{
    if (prepared.resolver == nullptr || prepared.registry == nullptr)
        return false;

    // Replaces the map, so pointers that findPreparedComponent gave out for the previous set are
    // invalid from here on.
    preparedComponents = std::move (prepared.preparedComponents);
    tokensAsRead = prepared.tokensAsRead;
    semanticsAsRead = prepared.semanticsAsRead;
    componentsAsRead = prepared.componentsAsRead;
    localeAsRead = prepared.localeAsRead;

    rebuildThemeList();

    {
        // Namespaces and locale change together with the set; for reloadAsync this is where its
        // arguments first reach the manager's own fields.
        std::lock_guard<std::mutex> guard (namespaceLock);
        activeNamespaces = prepared.namespaces;
    }
    {
        std::lock_guard<std::mutex> guard (localeLock);
        currentLocale = prepared.localeCode;
    }
    prepared.fonts.locale = prepared.localeCode;
    installApplicationFontSet (prepared.fonts);

    committedNamespaces = prepared.namespaces;
    committedLocale = prepared.localeCode;
    committedRequests = prepared.requests;
    committedFingerprint = prepared.fingerprint;
    committedFonts = prepared.fonts;
    lastLoadWarnings = prepared.warnings;

    auto snapshot = std::make_shared<Snapshot>();
    snapshot->tokens = std::move (prepared.tokens);
    snapshot->semantics = std::move (prepared.semantics);
    snapshot->components = std::move (prepared.components);
    snapshot->locale = std::move (prepared.locale);
    snapshot->resolver = std::move (prepared.resolver);
    snapshot->registry = std::move (prepared.registry);
    snapshot->resolver->setOwner (snapshot);

    tokensCell->store (snapshot->tokens.get());
    semanticsCell->store (snapshot->semantics.get());
    componentsCell->store (snapshot->components.get());
    localeCell->store (snapshot->locale.get());
    resolverCell->store (snapshot->resolver.get());
    registryCell->store (snapshot->registry.get());

    // The old snapshot is retired only after the cells point at the new one, and it is kept alive,
    // so a pointer read from a cell just before stays valid.
    if (published != nullptr)
    {
        std::lock_guard<std::mutex> guard (retireLock);
        retired.push_back (std::move (published));
    }
    published = std::move (snapshot);

    loaded = true;
    return true;
}

bool ResourceManager::reloadNow()
{
    auto prepared = prepareResources (folder, getActiveNamespaces(), getCurrentLocale(), componentsToPrepare);
    return commitPrepared (prepared);
}

bool ResourceManager::reloadIfChanged()
{
    // The fingerprint is compared last, so the folder is walked only when the cheaper comparisons
    // all match.
    const bool same = loaded && committedNamespaces == getActiveNamespaces() && committedLocale == getCurrentLocale()
                      && committedRequests == componentsToPrepare && committedFingerprint == fingerprintFolder (folder);
    if (! same)
        return reloadNow();

    // Another instance's load may have installed its own fonts since.
    installApplicationFontSet (committedFonts);
    return true;
}

std::uint64_t ResourceManager::fingerprintFolder (const juce::File& folder)
{
    // A sum, so the order in which the directory lists its files does not matter.
    std::uint64_t sum = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
    {
        const auto text = entry.getFile().getFullPathName() + "|" + juce::String (entry.getFileSize()) + "|"
                        + juce::String (entry.getModificationTime().toMilliseconds());
        // Unsigned arithmetic wraps, so a large sum is well defined. The added 1 makes a file
        // count even when its hash is 0: two files with hashes h and k give (h + k) times the
        // factor, plus 2.
        sum += (std::uint64_t) text.hashCode64() * 0x9e3779b97f4a7c15ull + 1;
    }
    return sum;
}

void ResourceManager::reloadAsync (const juce::StringArray& namespaces, const juce::String& localeCode,
                                   std::function<void (ReloadResult)> callback,
                                   const ComponentRequests& requests)
{
    if (! juce::MessageManager::existsAndIsCurrentThread() || shuttingDown.load())
    {
        if (callback)
            callback (ReloadResult::Failed);
        return;
    }

    // Waits for an earlier load to finish, so two loader threads never overlap. Assigning to a
    // std::thread that is still joinable would end the program.
    if (loader.joinable())
        loader.join();

    // Example: load 1 has posted its commit, but the message is still queued when load 2 raises
    // generation to 2. When the message runs, 1 < 2 gives Superseded and set 1 is dropped.
    const auto thisGeneration = ++generation;

    loader = std::thread (
        [manager = this, folder = folder, namespaces, localeCode, thisGeneration, aliveFlag = alive,
         callback = std::move (callback), requests]() mutable
        {
            auto prepared = std::make_shared<PreparedResources> (
                prepareResources (folder, namespaces, localeCode, requests));

            // The set is held by a shared_ptr because the message is stored as a std::function,
            // which must be copyable, and PreparedResources holds unique_ptrs.
            juce::MessageManager::callAsync (
                [manager, thisGeneration, aliveFlag, callback = std::move (callback), prepared]
                {
                    auto result = ReloadResult::Failed;
                    // Tested before manager is used, as that pointer may dangle by now. The
                    // destructor and this message both run on the message thread, so the flag
                    // cannot change between the test and the commit.
                    if (! aliveFlag->load())
                        result = ReloadResult::Failed;
                    else if (thisGeneration < manager->generation.load())
                        result = ReloadResult::Superseded;
                    else
                        result = manager->commitPrepared (*prepared) ? ReloadResult::Loaded : ReloadResult::Failed;

                    if (callback)
                        callback (result);
                });
        });
}

// The list is swapped out under the lock and freed after it, so freeing whole tables does not hold
// up a thread waiting for retireLock.
void ResourceManager::releaseRetiredSnapshots()
{
    std::vector<std::shared_ptr<Snapshot>> taken;
    {
        std::lock_guard<std::mutex> guard (retireLock);
        taken.swap (retired);
    }

    for (auto& snapshot : taken)
        snapshot.reset();
}

size_t ResourceManager::getRetiredSnapshotCount() const
{
    std::lock_guard<std::mutex> guard (retireLock);
    return retired.size();
}

// Only stores the list; no table is merged again until the next load, which reloadNow or
// reloadIfChanged starts.
void ResourceManager::setActiveNamespaces (const juce::StringArray& namespaces)
{
    std::lock_guard<std::mutex> guard (namespaceLock);
    activeNamespaces = namespaces;
}

juce::StringArray ResourceManager::getActiveNamespaces() const
{
    std::lock_guard<std::mutex> guard (namespaceLock);
    return activeNamespaces;
}

bool ResourceManager::isNamespaceActive (const juce::String& name) const
{
    std::lock_guard<std::mutex> guard (namespaceLock);
    return activeNamespaces.contains (name);
}

void ResourceManager::setLocale (const juce::String& code)
{
    {
        std::lock_guard<std::mutex> guard (localeLock);
        currentLocale = code;
    }
    setFontLocale (code);
}

juce::String ResourceManager::getCurrentLocale() const
{
    std::lock_guard<std::mutex> guard (localeLock);
    return currentLocale;
}

void ResourceManager::setComponentsToPrepare (const ComponentRequests& components)
{
    componentsToPrepare = components;
}

// Copying a var that holds an object copies a counted reference, so a caller's copy keeps the
// table alive after its snapshot is freed.
juce::var ResourceManager::getComponents() const
{
    if (const auto* components = componentsCell->load())
        return *components;
    return {};
}

// The pointer leads into the map and holds until the next successful commit.
const PreparedComponent* ResourceManager::findPreparedComponent (const juce::String& name) const
{
    const auto found = preparedComponents.find (name);
    return found != preparedComponents.end() ? &found->second : nullptr;
}
