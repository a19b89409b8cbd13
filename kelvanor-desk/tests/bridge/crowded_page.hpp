#pragma once
// Pages loaded with many layout objects, as a saved file may hold them: plot rows made from a
// page's own first plot, each with fresh identities for itself, its axes and its traces.

#include <string>

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk::testing {

// The first plot row of the saved page, with `axes` axes of `traces` traces each (copies of its
// first axis and trace) and the given height.
inline application::Json full_plot_row(const application::Json& saved, std::size_t axes,
                                       std::size_t traces, double height) {
    application::Json plot;
    for (const application::Json& row : saved["rows"])
        if (row["type"] == "plot" && plot.is_null())
            plot = row;
    const auto fresh = [] { return application::Uuid::random_v4().to_string(); };
    application::Json axis = plot["row"]["axes"].at(0);
    application::Json trace = axis["channels"].at(0);
    plot["row"]["id"] = fresh();
    plot["row"]["height"] = height;
    plot["row"]["axes"] = application::Json::array();
    for (std::size_t a = 0; a < axes; ++a) {
        axis["id"] = fresh();
        axis["channels"] = application::Json::array();
        for (std::size_t t = 0; t < traces; ++t) {
            trace["id"] = fresh();
            axis["channels"].push_back(trace);
        }
        plot["row"]["axes"].push_back(axis);
    }
    return plot;
}

// The page takes the saved form as a loaded file would give it, unchecked.
inline void load_saved_page(kui::App& app, const kui::Entity<TelemetryPage>& page,
                            const application::Json& saved) {
    auto loaded = application::read_value<application::Record<PersistedTelemetryPage>>(
        application::Json(saved));
    if (!loaded)
        throw std::runtime_error(loaded.error());
    app.update(page, [&](TelemetryPage& view, kui::Context<TelemetryPage>& cx) {
        view.apply_persisted_page(*loaded, cx);
    });
}

}  // namespace kelvanor::desk::testing
