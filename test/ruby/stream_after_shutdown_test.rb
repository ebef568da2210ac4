# After VorluxExt.shutdown the engine is gone: the stream still answers the
# front end, but builds nothing and makes no root definition again.
require 'test_helper'

VorluxTest.load_plugin
VorluxTest.load_probe

class StreamAfterShutdownTest < Minitest::Test
  def stream_triangle(id)
    ExtStream.set_geometry_stream(id, 'late')
    [[0, 0, 0], [1, 0, 0], [0, 1, 0]].each do |p|
      ExtStream.add_vertex(*p)
      ExtStream.add_normal(0, 0, 1, 1)
    end
    (1..3).each { |k| ExtStream.add_vertex_index(k) }
    ExtStream.evaluate_stream('')
  end

  def test_streams_after_shutdown_build_nothing
    assert ExtDefinition.add(7, [], [])
    assert stream_triangle(7)
    assert VorluxExt.shutdown
    refute ExtEntity.present?(-2)
    refute stream_triangle(-2)
    refute ExtEntity.present?(-2), 'no root definition is made after shutdown'
    refute stream_triangle(7)
    assert VorluxExt.define_model_entity(1)
    assert VorluxExt.flush_model_entities
    assert VorluxExt.clear_edit_list
  end
end
