# Arguments that a method would otherwise swallow through `...`, and choice
# arguments checked by name.

# A warning, of class "scattershape_unused_arguments", naming the arguments
# in `...` that `method` does not use and the arguments it does use.
check_dots <- function(method, uses, ...) {
  count <- ...length()
  if (count == 0) return(invisible())
  names <- ...names() %||% rep("", count)
  named <- names[nzchar(names)]
  parts <- c(if (length(named) > 0) paste0("`", named, "`", collapse = ", "),
             if (any(!nzchar(names))) sprintf("%d unnamed", sum(!nzchar(names))))
  text <- sprintf("%s does not use %s %s, which %s ignored; its arguments are %s.", method,
                  if (count > 1) "the arguments" else "the argument", paste(parts, collapse = " and "),
                  if (count > 1) "are" else "is", paste0("`", uses, "`", collapse = ", "))
  warning(structure(class = c("scattershape_unused_arguments", "warning", "condition"),
                    list(message = text, call = NULL)))
}

# One of `choices`; the first when the argument was left at its default
# (the whole vector), an error naming the argument and the choices otherwise.
check_choice <- function(x, choices, name) {
  if (identical(x, choices)) return(choices[1])
  if (!is.character(x) || length(x) != 1 || is.na(x) || !x %in% choices) {
    got <- if (is.character(x) && length(x) == 1) sprintf("\"%s\"", x) else describe_object(x)
    stop(sprintf("`%s` must be one of %s (got %s).", name,
                 paste0("\"", choices, "\"", collapse = ", "), got), call. = FALSE)
  }
  x
}
