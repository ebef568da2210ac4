# Counts in the driver's sentences: "1 part", "2 parts", "12,000 triangles".
module VorluxExample
  module Words
    module_function

    def number(n)
      n.to_s.reverse.scan(/\d{1,3}/).join(',').reverse.prepend(n < 0 ? '-' : '')
    end

    def count(n, singular, plural = singular + 's')
      "#{number(n)} #{n == 1 ? singular : plural}"
    end
  end
end
