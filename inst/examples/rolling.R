# How concentrated the weekly covariance of European stock returns was,
# through time: the weekly realized covariance matrices (5 trading days
# each, 4 x 4) of the daily log returns of EuStockMarkets, in rolling
# windows of 26 weeks moved one week at a time, each window one group. The
# posterior of alpha per window, with its 95% band, drawn to a PNG: a high
# alpha means the weekly covariance stayed close to its mean during the
# window, a low one that it moved. Run with `make rolling`, or
#   Rscript inst/examples/rolling.R [output.png]
library(scattershape)
args <- commandArgs(TRUE)
output <- if (length(args) > 0) args[1] else "rolling-alpha.png"

returns <- diff(log(EuStockMarkets))
# Holidays repeat the previous close in every index: a day without any price
# change carries no information, and two in a week would leave that week's
# realized covariance singular.
trading <- rowSums(returns != 0) > 0
when <- as.numeric(time(returns))[trading]
returns <- returns[trading, ]
weeks <- nrow(returns) %/% 5
day <- seq_len(weeks * 5)
week <- rep(seq_len(weeks), each = 5)
X <- simplify2array(lapply(split(day, week), function(d) crossprod(returns[d, , drop = FALSE])))
span <- 26
starts <- seq_len(weeks - span + 1)
windows <- lapply(starts, function(s) X[, , s:(s + span - 1)])
names(windows) <- sprintf("w%03d", starts)
window_end <- when[(starts + span - 1) * 5]

if (requireNamespace("future", quietly = TRUE)) future::plan(future::multisession, workers = 2)
set.seed(2026)
started <- Sys.time()
table <- fit_groups(windows, nsamp = 2000)
elapsed <- as.numeric(difftime(Sys.time(), started, units = "secs"))
if (requireNamespace("future", quietly = TRUE)) future::plan(future::sequential)
cat(sprintf("%d windows of %d weeks fitted in %.1f s; %d failed\n", nrow(table), span, elapsed,
            sum(table$status != "ok")))
print(summary(table$alpha_mean))

grDevices::png(output, width = 900, height = 420, res = 110)
graphics::par(mar = c(4, 4, 2, 1))
graphics::plot(window_end, table$alpha_mean, type = "n", ylim = range(table$alpha_q2.5, table$alpha_q97.5, na.rm = TRUE),
               xlab = "end of the 26-week window", ylab = expression(alpha),
               main = "Concentration of weekly covariance matrices, EuStockMarkets")
graphics::polygon(c(window_end, rev(window_end)), c(table$alpha_q2.5, rev(table$alpha_q97.5)),
                  col = "#4682B450", border = NA)
graphics::lines(window_end, table$alpha_mean, lwd = 2, col = "steelblue4")
graphics::legend("topleft", c("posterior mean", "95% interval"), lwd = c(2, 8),
                 col = c("steelblue4", "#4682B450"), bty = "n")
invisible(grDevices::dev.off())
cat("picture:", output, "\n")
