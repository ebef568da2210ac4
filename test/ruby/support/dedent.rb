# Indented text blocks for the suites. The squiggly heredoc is newer than
# the host's interpreter (Ruby 2.2): write `VorluxTest.dedent(<<-XML)`.
module VorluxTest
  module_function

  # The text with the indentation its lines share taken off, as a squiggly
  # heredoc would: lines of blanks only do not count. Unlike the heredoc it
  # sees interpolated text too, so interpolate no line breaks.
  def dedent(text)
    indent = text.scan(/^[ \t]*(?=[^ \t\n])/).min_by(&:size) || ''
    text.gsub(/^#{indent}/, '')
  end
end
