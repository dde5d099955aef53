#pragma once

#include "ui/resources/ApplicationFonts.h"
#include "ui/resources/PreparedComponent.h"
#include "ui/resources/PropertyResolver.h"
#include "ui/resources/TemplateRegistry.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

/** How a reload ended, as its callback hears it. */
enum class ReloadResult
{
    Loaded = 0,
    Failed = 1,
    /** A newer asynchronous reload started after this one; its result was dropped. */
    Superseded = 2
};

/** Owns everything loaded from the resource folder and publishes it as immutable snapshots:
    the merged tokens, semantics, components and locale tables, their resolver, the template
    registry and the prepared root components. A load is prepared aside (synchronously or on
    one loader thread) and committed on the message thread by atomic pointer exchange; the
    replaced set stays alive until releaseRetiredSnapshots, and after it for as long as a
    widget built from it exists (a hidden tab rebuilds only when shown). Lives and dies on the message thread. */
class ResourceManager
{
public:
    /** One entry of the theme list of "semantics.yaml". */
    struct Theme
    {
        juce::String id;
        juce::String label;
        juce::StringArray namespaces;
    };

    using PreparedMap = std::unordered_map<juce::String, PreparedComponent>;
    using ComponentRequests = std::vector<std::pair<juce::String, juce::String>>;

    /** The result of a prepare; published by a commit. Without a resolver or registry the
        prepare failed and the set is not committed. */
    struct PreparedResources
    {
        juce::var tokensAsRead, semanticsAsRead, componentsAsRead, localeAsRead;
        std::unique_ptr<juce::var> tokens, semantics, components, locale;
        std::unique_ptr<PropertyResolver> resolver;
        std::unique_ptr<TemplateRegistry> registry;
        PreparedMap preparedComponents;
        juce::StringArray namespaces;
        juce::String localeCode;
        ComponentRequests requests;
        /** The template expander's warnings, in the order found; each is also logged. */
        juce::StringArray warnings;
        /** The folder's files as the load found them before reading (`fingerprintFolder`). */
        std::uint64_t fingerprint = 0;
        /** The typefaces and font scale of the load; the commit installs them. */
        ApplicationFontSet fonts;
    };

    /** The six published objects of one commit; the last owner frees them. */
    struct Snapshot
    {
        std::unique_ptr<juce::var> tokens, semantics, components, locale;
        std::unique_ptr<PropertyResolver> resolver;
        std::unique_ptr<TemplateRegistry> registry;
    };

    explicit ResourceManager (const juce::File& resourcesFolder);
    ~ResourceManager();

    const juce::File& getResourcesFolder() const noexcept { return folder; }

    /** Prepares and commits on the calling (message) thread; true when committed. */
    bool reloadNow();

    /** As reloadNow, unless the set in effect was loaded with the active namespaces, the
        current locale and the same component requests from files none of which changed
        since: then that set stays (its fonts are installed again) and true is returned.
        Message thread. */
    bool reloadIfChanged();

    /** Names, sizes and modification times of every file below the folder, folded into one
        number; any thread. */
    static std::uint64_t fingerprintFolder (const juce::File& folder);

    /** Prepares on the loader thread and commits on the message thread; the callback hears
        the result there. From another thread, or while the manager is being destroyed, the
        callback hears Failed at once on the calling thread. */
    void reloadAsync (const juce::StringArray& namespaces, const juce::String& localeCode,
                      std::function<void (ReloadResult)> callback, const ComponentRequests& componentsToPrepare);

    /** Drops the manager's hold on every retired snapshot; widgets still built from one keep
        it until they go. Any thread. */
    void releaseRetiredSnapshots();
    /** How many replaced snapshots wait for releaseRetiredSnapshots. Any thread. */
    size_t getRetiredSnapshotCount() const;

    void setActiveNamespaces (const juce::StringArray& namespaces);
    juce::StringArray getActiveNamespaces() const;
    bool isNamespaceActive (const juce::String& name) const;

    /** Stores the code for later loads (no reload) and gives it to the font layer. */
    void setLocale (const juce::String& code);
    juce::String getCurrentLocale() const;
    juce::StringArray getAvailableLocales() const;
    /** Stores an available code and reloads; false for an unknown code or a failed load. */
    bool switchLocale (const juce::String& code);

    void setComponentsToPrepare (const ComponentRequests& components);

    /** Null before the first commit. Any thread may read the pointers; only the message
        thread uses the objects. */
    PropertyResolver* getPropertyResolver() const noexcept { return resolverCell->load(); }
    TemplateRegistry* getTemplateRegistry() const noexcept { return registryCell->load(); }

    /** The published components table (shared, read only), void before the first commit. */
    juce::var getComponents() const;

    const PreparedComponent* findPreparedComponent (const juce::String& name) const;

    bool isLoaded() const noexcept { return loaded; }
    /** The template expander's warnings of the set in effect. */
    const juce::StringArray& getLoadWarnings() const noexcept { return lastLoadWarnings; }

    juce::StringArray getThemeIds() const;
    juce::String getThemeLabel (const juce::String& themeId) const;
    juce::String getCurrentThemeId() const { return currentThemeId; }
    /** Every namespace any theme names, in theme order, each once. */
    juce::StringArray getAllThemeNamespaces() const;
    /** Switches the active namespaces to the theme's, keeping those of no theme in front;
        no reload. False (logged) for an unknown id. */
    bool selectTheme (const juce::String& themeId);
    /** As selectTheme, then reloadNow; when that fails the namespaces and the theme id stay
        as they were. */
    bool activateTheme (const juce::String& themeId);

    /** Reads, merges and builds a snapshot without touching any published or process-wide
        state. Any thread. */
    static PreparedResources prepareResources (const juce::File& folder, const juce::StringArray& namespaces,
                                               const juce::String& localeCode,
                                               const ComponentRequests& componentsToPrepare);

    /** Installs a prepared set; false (nothing changes) for a failed one. Message thread. */
    bool commitPrepared (PreparedResources& prepared);

private:
    template <typename T>
    using Cell = std::shared_ptr<std::atomic<T*>>;

    bool computeThemeNamespaces (const juce::String& themeId, juce::StringArray& result) const;
    void rebuildThemeList();

    const juce::File folder;
    Cell<juce::var> tokensCell, semanticsCell, componentsCell, localeCell;
    Cell<PropertyResolver> resolverCell;
    Cell<TemplateRegistry> registryCell;
    bool loaded = false;
    juce::String currentLocale { "en-uk" };
    mutable std::mutex localeLock;
    juce::var tokensAsRead, semanticsAsRead, componentsAsRead, localeAsRead;
    juce::StringArray activeNamespaces;
    mutable std::mutex namespaceLock;
    PreparedMap preparedComponents;
    ComponentRequests componentsToPrepare;
    std::vector<Theme> themes;
    juce::String currentThemeId;
    // What the set in effect was loaded from.
    juce::StringArray committedNamespaces;
    juce::String committedLocale;
    ComponentRequests committedRequests;
    std::uint64_t committedFingerprint = 0;
    ApplicationFontSet committedFonts;
    juce::StringArray lastLoadWarnings;
    std::shared_ptr<Snapshot> published;
    std::vector<std::shared_ptr<Snapshot>> retired;
    mutable std::mutex retireLock;
    std::atomic<std::uint64_t> generation { 0 };
    std::atomic<bool> shuttingDown { false };
    std::shared_ptr<std::atomic<bool>> alive;
    std::thread loader;

    JUCE_DECLARE_NON_COPYABLE (ResourceManager)
};
